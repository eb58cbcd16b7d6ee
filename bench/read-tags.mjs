#!/usr/bin/env node
// Read-view benchmark: rendering a note that holds 50 tags, each tag with its card, in a
// notebook of 10,000 other notes against the same note alone (target: within 1.2x).
// Times the switch from the Visual view to the Read view in the built page in Chromium,
// from the click to the DOM holding all 50 tag buttons. Prints figures; never fails on time.
//
//   node bench/read-tags.mjs [--runs N]

import { median, runsFromArguments, withBuiltPage } from './browser-page.mjs';

const RUNS = runsFromArguments(15);
const OTHERS = 10_000;
const TAGS = 50;

function tagNote() {
  const lines = Array.from({ length: TAGS }, (_, i) => `Point ${i} of the plan, filed under #topic${i} for later.`);
  return note(0, 'Tagged note', lines.join('\n\n'));
}

function note(index, title, body) {
  return {
    id: `00000000-0000-4000-8000-${index.toString(16).padStart(12, '0')}`,
    editId: `e${index}`,
    title,
    folder: `Folder ${index % 12}`,
    body,
    favorite: false,
    createdAt: 1_700_000_000_000 + index,
    updatedAt: 1_700_000_000_000 + index,
    deletedAt: null,
  };
}

/** The tagged note selected in the Visual view, with `others` notes that share its tags. */
function notebook(others) {
  const notes = [tagNote()];
  for (let i = 1; i <= others; i += 1) {
    notes.push(note(i, `Note ${i}`, `## Note ${i}\n\nA short body with a [[Note ${i + 1}]] link.\n\n#topic${i % TAGS} #extra${i % 30}`));
  }
  return { notes, settings: { selectedId: notes[0].id, view: 'visual' } };
}

/** In the page: times `runs` switches from Visual to Read, after one unmeasured switch. */
async function timeSwitches({ runs, tags }) {
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const button = (label) => [...document.querySelectorAll('.view-switch button')].find((b) => b.textContent.trim() === label);
  const content = document.querySelector('.document-content');
  const times = [];
  for (let run = 0; run <= runs; run += 1) {
    button('Visual').click();
    while (document.querySelector('.document-content .tag-link')) await frame();
    await frame();
    await frame();
    const rendered = new Promise((done) => {
      const observer = new MutationObserver(() => {
        if (content.querySelectorAll('.prose .tag-link').length === tags) {
          observer.disconnect();
          done(performance.now());
        }
      });
      observer.observe(content, { childList: true, subtree: true });
    });
    const start = performance.now();
    button('Read').click();
    const end = await rendered;
    if (run > 0) times.push(end - start);
  }
  return times;
}

await withBuiltPage(async (open) => {
  const measure = async (others) => {
    const page = await open(notebook(others));
    try {
      return median(await page.evaluate(timeSwitches, { runs: RUNS, tags: TAGS }));
    } finally {
      await page.close();
    }
  };
  // Alternate the two notebooks so that neither gets a warmer machine.
  const alone = [];
  const crowded = [];
  for (let round = 0; round < 3; round += 1) {
    alone.push(await measure(0));
    crowded.push(await measure(OTHERS));
  }
  const base = Math.min(...alone);
  const ours = Math.min(...crowded);
  console.log(`read view of a note with ${TAGS} tags, Visual to Read (best of 3 pages, each the median of ${RUNS} switches):`);
  console.log(`  the note alone (baseline)          ${base.toFixed(1)} ms`);
  console.log(
    `  with ${OTHERS.toLocaleString('en')} other notes          ${ours.toFixed(1)} ms   ratio ${(ours / base).toFixed(2)} (target <= 1.2)`,
  );
});
