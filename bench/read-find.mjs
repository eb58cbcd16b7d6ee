#!/usr/bin/env node
// Find-bar benchmark: a query occurring 5,000 times in a 500 KB note shown in the read view,
// timed from the query's input event until the count shows and the matches are highlighted,
// against a bare walk of the same DOM's text nodes counting every occurrence with indexOf
// (target: within 3x). Runs the built page in Chromium. Prints figures; never fails on time.
//
//   node bench/read-find.mjs [--runs N]

import { median, runsFromArguments, withBuiltPage } from './browser-page.mjs';

const RUNS = runsFromArguments(15);
const OCCURRENCES = 5_000;
const QUERY = 'needle';

/** Paragraphs of about 100 characters, each holding the query once, just under 500,000 characters. */
function largeBody() {
  const paragraphs = [];
  for (let i = 0; i < OCCURRENCES; i += 1) {
    paragraphs.push(`Line ${i} of the haystack, with *some* filler words and one Needle in it, then more plain words.`);
  }
  return paragraphs.join('\n\n');
}

function notebook(body) {
  const note = {
    id: '00000000-0000-4000-8000-000000000001',
    editId: 'e1',
    title: 'Haystack',
    folder: 'Notes',
    body,
    favorite: false,
    createdAt: 1_700_000_000_000,
    updatedAt: 1_700_000_000_000,
    deletedAt: null,
  };
  return { notes: [note], settings: { selectedId: note.id, view: 'read' } };
}

/** In the page: medians of the find bar's search and of the bare walk over the same root. */
async function timeFind({ runs, query }) {
  const input = document.querySelector('.find-bar input');
  const count = document.querySelector('.find-count');
  const root = document.querySelector('.document-content .prose');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const type = (value) => {
    setValue.call(input, value);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  };
  // Polls between tasks without the clamping of nested timers.
  const until = (check) =>
    new Promise((done) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (check() ? done(performance.now()) : channel.port2.postMessage(0));
      channel.port2.postMessage(0);
    });
  const highlighted = () => CSS.highlights.get('vellumry-find')?.size ?? 0;

  const walk = () => {
    const needle = query.toLocaleLowerCase();
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let found = 0;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.data.toLocaleLowerCase();
      for (let at = text.indexOf(needle); at !== -1; at = text.indexOf(needle, at + needle.length)) found += 1;
    }
    return found;
  };

  const finds = [];
  const walks = [];
  let shown = '';
  let walked = 0;
  for (let run = 0; run <= runs; run += 1) {
    type('');
    await until(() => count.textContent === '' && highlighted() === 0);
    const start = performance.now();
    type(query);
    const end = await until(() => count.textContent !== '' && highlighted() > 0);
    shown = count.textContent;

    const walkStart = performance.now();
    walked = walk();
    const walkEnd = performance.now();
    if (run > 0) {
      finds.push(end - start);
      walks.push(walkEnd - walkStart);
    }
  }
  const middle = (values) => values.sort((a, b) => a - b)[values.length >> 1];
  return { find: middle(finds), walk: middle(walks), shown, walked, size: root.textContent.length };
}

await withBuiltPage(async (open) => {
  const body = largeBody();
  const page = await open(notebook(body));
  try {
    await page
      .locator('.document-content .prose p')
      .nth(OCCURRENCES - 1)
      .waitFor({ state: 'attached', timeout: 120_000 });
    await page.locator('.document-content').click();
    await page.keyboard.press('Control+f');
    await page.locator('.find-bar input').waitFor();
    const rounds = [];
    for (let round = 0; round < 3; round += 1) rounds.push(await page.evaluate(timeFind, { runs: RUNS, query: QUERY }));
    const find = median(rounds.map((r) => r.find));
    const walk = median(rounds.map((r) => r.walk));
    const { shown, walked, size } = rounds[0];
    console.log(
      `find in a ${Math.round(body.length / 1000)} KB note (${Math.round(size / 1000)} KB of shown text), "${QUERY}" (median of 3 rounds of ${RUNS}):`,
    );
    console.log(`  bare text-node walk with indexOf (baseline)   ${walk.toFixed(1)} ms   ${walked} occurrences counted`);
    console.log(
      `  find bar, input to count and highlights       ${find.toFixed(1)} ms   ratio ${(find / walk).toFixed(2)} (target <= 3)   count "${shown}"`,
    );
  } finally {
    await page.close();
  }
});
