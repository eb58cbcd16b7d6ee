#!/usr/bin/env node
// Visual-editor benchmark. Prints figures; never fails on time.
//  - A keystroke in a 2,000-block (~400 KB) note, keydown until the page has handled it
//    (the Markdown written and handed on) and until its frame is drawn, in Visual against the
//    same keystroke in the source editor (target: within 4x); the same for a 500-block note
//    and a 4,000-block note of shorter blocks shows whether the cost follows the note's size,
//    its block count or the changed block.
//  - Opening a 500 KB note in Visual against mounting the source editor (target: within 3x),
//    until its top shows and until the whole note is built.
//  - In Node: building the round trip against a bare parse, and writing a one-block edit for
//    notes of growing size.
//
//   node bench/visual-editor.mjs [--runs N]

import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { median, runsFromArguments, withBuiltPage } from './browser-page.mjs';

const RUNS = runsFromArguments(15);
const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const notesDir = join(repo, 'notes');

const MORE =
  ' It keeps going with a few more words about the plans, the people who came, what they said about the next steps and the dates that were set for the work.';

/**
 * `blocks` blocks of what notes hold: headings, paragraphs with marks and links, lists, tasks,
 * quotes; about 200 bytes a block, or about 110 when `compact` (so that 4,000 blocks stay
 * within a note's 500,000 bytes).
 */
function noteOf(blocks, compact = false) {
  const more = compact ? '' : MORE;
  const kinds = compact
    ? [
        (i) => `## Section ${i}`,
        (i) => `Paragraph ${i} has *some* **marked** words, a [[Note ${i}|link]] and [a site](https://example.org/${i}).`,
        (i) => `- item ${i}\n- [ ] task ${i}\n- [x] done ${i}`,
        (i) => `> A quoted line ${i} with \`code\` in it.`,
        (i) => `Another paragraph ${i}, plain this time, that runs on for a little while, then stops.`,
      ]
    : [
        (i) => `## Section ${i}`,
        (i) =>
          `Paragraph ${i} has *some* **marked** words, a [[Note ${i}|link]] and [a site](https://example.org/${i}) in it, plus a little more text to reach a usual length for a paragraph that someone wrote in a notebook, with a second sentence that goes on.${more}`,
        (i) =>
          `- item ${i} with a few words\n- [ ] task ${i} to do before the end of the week\n- [x] done ${i}, and noted here\n- a last item of this list`,
        (i) => `> A quoted line ${i} with \`code\` in it, as someone once said in a meeting about the plans for the coming months.`,
        (i) =>
          `Another paragraph ${i}, plain this time, that runs on for a while so that the block has a typical size for a note, then a second sentence with more words in it, and a third one to close the paragraph.${more}`,
      ];
  const parts = [];
  for (let i = 0; i < blocks; i += 1) parts.push(kinds[i % kinds.length](i));
  return parts.join('\n\n') + '\n';
}

/** The largest note of whole blocks within `bytes` (a note may hold at most 500,000 characters). */
function sizedNote(bytes) {
  let blocks = 100;
  while (noteOf(blocks + 10).length <= bytes) blocks += 10;
  return noteOf(blocks);
}

const notebookOf = (body, view) => ({
  notes: [
    {
      id: '00000000-0000-4000-8000-000000000001',
      editId: 'e1',
      title: 'Large note',
      folder: 'Notes',
      body,
      favorite: false,
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_000_000,
      deletedAt: null,
    },
  ],
  settings: { selectedId: '00000000-0000-4000-8000-000000000001', view },
});

/**
 * In the page: keydown until the typed text has been handled, and until the frame that shows
 * it has been drawn. Both editors read the typed text from the DOM in a mutation observer's
 * callback, queued before the input event's listeners run; two microtasks after the input
 * event come after that callback and after the work it queues (the Markdown written and handed
 * on, the workspace's update). A message posted from the next animation frame arrives after
 * that frame's style, layout and paint.
 */
function installKeyTimer() {
  window.__keyTimes = [];
  window.__frameTimes = [];
  let start = 0;
  window.addEventListener('keydown', () => (start = performance.now()), true);
  window.addEventListener(
    'input',
    () => {
      const from = start;
      queueMicrotask(() => queueMicrotask(() => window.__keyTimes.push(performance.now() - from)));
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => window.__frameTimes.push(performance.now() - from);
        channel.port2.postMessage(null);
      });
    },
    true,
  );
}

async function keystrokes(open, body, view, selector) {
  const page = await open(notebookOf(body, view));
  try {
    // The whole note built: a long note shows its top first and builds the rest after.
    const editor = page.locator(view === 'visual' ? `.wordgard-host:not([aria-busy]) .ProseMirror` : selector);
    await editor.waitFor({ timeout: 120_000 });
    // The cursor at the end of a paragraph in the middle of the note.
    await page.evaluate(
      ({ selector, view }) => {
        const root = document.querySelector(selector);
        const lines = [...root.querySelectorAll(view === 'visual' ? 'p' : '.cm-line')].filter((line) =>
          line.textContent.startsWith('Another paragraph'),
        );
        const line = lines[lines.length >> 1] ?? lines[0];
        line.scrollIntoView({ block: 'center' });
        return true;
      },
      { selector, view },
    );
    const target = page.locator(view === 'visual' ? `${selector} p` : `${selector} .cm-line`, { hasText: /^Another paragraph/ });
    await target.nth((await target.count()) >> 1).click();
    await page.keyboard.press('End');
    await page.evaluate(installKeyTimer);
    for (let i = 0; i <= RUNS; i += 1) {
      await page.keyboard.type('x');
      await page.waitForFunction((count) => window.__frameTimes.length >= count, i + 1);
      await page.waitForTimeout(30);
    }
    const { handled, drawn } = await page.evaluate(() => ({ handled: window.__keyTimes.slice(1), drawn: window.__frameTimes.slice(1) }));
    return { handled: median(handled), drawn: median(drawn) };
  } finally {
    await page.close();
  }
}

/**
 * In the page: from the small note to the large one until `selector` shows its top, and until
 * the whole note is built (no busy editor left), after one unmeasured switch.
 */
async function switchTimes({ selector, runs }) {
  const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
  const card = (title) => [...document.querySelectorAll('.note-card')].find((c) => c.textContent.includes(title));
  const showsLarge = () => document.querySelector(selector)?.textContent.includes('Section 0') ?? false;
  const times = [];
  for (let run = 0; run <= runs; run += 1) {
    card('Small note').click();
    while (showsLarge()) await frame();
    await frame();
    const content = document.querySelector('.document-content');
    const shown = new Promise((done) => {
      const observer = new MutationObserver(() => {
        if (!showsLarge()) return;
        observer.disconnect();
        done(performance.now());
      });
      observer.observe(content, { childList: true, subtree: true, characterData: true });
    });
    const start = performance.now();
    card('Large note').click();
    const end = await shown;
    while (document.querySelector('.document-content [aria-busy]')) await frame();
    const built = performance.now();
    if (run > 0) times.push({ shown: end - start, built: built - start });
  }
  return times;
}

async function openTime(open, body, view, selector) {
  const notebook = notebookOf(body, view);
  notebook.notes.push({ ...notebook.notes[0], id: '00000000-0000-4000-8000-000000000002', title: 'Small note', body: 'small' });
  const page = await open(notebook);
  try {
    await page.locator(selector).waitFor({ timeout: 120_000 });
    const times = await page.evaluate(switchTimes, { selector, runs: Math.max(3, Math.min(RUNS, 7)) });
    return { shown: median(times.map((time) => time.shown)), built: median(times.map((time) => time.built)) };
  } finally {
    await page.close();
  }
}

async function adapterFigures() {
  const require = createRequire(join(notesDir, 'package.json'));
  const { createServer } = await import(require.resolve('vite'));
  const server = await createServer({ root: notesDir, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
  try {
    const { RoundTrip } = await server.ssrLoadModule('/src/visual/roundTrip.ts');
    const { schema } = await server.ssrLoadModule('/src/visual/schema.ts');
    const { fromMarkdown } = await server.ssrLoadModule('mdast-util-from-markdown');
    const { gfm } = await server.ssrLoadModule('micromark-extension-gfm');
    const { gfmFromMarkdown } = await server.ssrLoadModule('mdast-util-gfm');
    const { Transform } = await server.ssrLoadModule('prosemirror-transform');
    const time = (run) => {
      const start = performance.now();
      run();
      return performance.now() - start;
    };
    const body = sizedNote(500_000);
    const bare = [];
    const ours = [];
    const top = [];
    for (let i = 0; i < 3; i += 1) {
      bare.push(time(() => fromMarkdown(body, { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] })));
      ours.push(time(() => new RoundTrip(body)));
      // What the editor reads before it first shows a long note (its first stretch).
      top.push(time(() => new RoundTrip(body, 6_000)));
    }
    const edits = [];
    for (const blocks of [500, 2_000, 4_000]) {
      const trip = new RoundTrip(noteOf(blocks));
      // A plain paragraph in the middle of the note, typed into 30 times.
      const index = (blocks >> 1) - ((blocks >> 1) % 5) + 4;
      let doc = trip.doc;
      let end = 0;
      for (let i = 0; i <= index; i += 1) end += doc.child(i).nodeSize;
      end -= 1;
      const samples = [];
      for (let i = 0; i < 30; i += 1) {
        doc = new Transform(doc).insert(end + i, schema.text('x')).doc;
        samples.push(time(() => trip.serialize(doc)));
      }
      edits.push({ blocks, ms: median(samples) });
    }
    return { size: body.length, bare: median(bare), ours: median(ours), top: median(top), edits };
  } finally {
    await server.close();
  }
}

const adapter = await adapterFigures();
console.log(`round trip over a ${Math.round(adapter.size / 1000)} KB note (Node, median of 3):`);
console.log(`  bare parse (mdast + GFM)     ${adapter.bare.toFixed(1)} ms`);
console.log(
  `  round-trip construction      ${adapter.ours.toFixed(1)} ms   ratio ${(adapter.ours / adapter.bare).toFixed(2)} (target <= 3)`,
);
console.log(`  first stretch only           ${adapter.top.toFixed(1)} ms`);
for (const { blocks, ms } of adapter.edits)
  console.log(`  one-block edit written, ${String(blocks).padStart(5)} blocks: ${ms.toFixed(2)} ms`);

await withBuiltPage(async (open) => {
  // The first two show the cost against the note's size, the last against its block count.
  for (const [blocks, compact] of [
    [500, false],
    [2_000, false],
    [4_000, true],
  ]) {
    const body = noteOf(blocks, compact);
    const visual = await keystrokes(open, body, 'visual', '.wordgard-host .ProseMirror');
    const source = await keystrokes(open, body, 'write', '.cm-content');
    console.log(`keystroke in a ${blocks}-block (${Math.round(body.length / 1000)} KB) note, median of ${RUNS}:`);
    console.log(`  source editor  ${source.handled.toFixed(2)} ms, drawn ${source.drawn.toFixed(2)} ms`);
    console.log(
      `  visual editor  ${visual.handled.toFixed(2)} ms, drawn ${visual.drawn.toFixed(2)} ms   ratio ${(visual.handled / source.handled).toFixed(2)}, drawn ${(visual.drawn / source.drawn).toFixed(2)} (target <= 4)`,
    );
  }
  const body = sizedNote(500_000);
  const source = await openTime(open, body, 'write', '.cm-content');
  const visual = await openTime(open, body, 'visual', '.wordgard-host .ProseMirror');
  console.log(`opening a ${Math.round(body.length / 1000)} KB note (median):`);
  console.log(`  source editor mount  ${source.shown.toFixed(1)} ms`);
  console.log(`  visual editor        ${visual.shown.toFixed(1)} ms   ratio ${(visual.shown / source.shown).toFixed(2)} (target <= 3)`);
  console.log(`  visual, whole note built  ${visual.built.toFixed(1)} ms (the rest is read while the top can be edited)`);
});
