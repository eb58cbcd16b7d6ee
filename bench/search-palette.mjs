#!/usr/bin/env node
// Search-palette benchmark in the real program (its WebKitGTK engine), as the user feels it:
// each key typed into the palette, timed in the page from its keydown until the frame after it
// is painted (the results, the preview and the note list behind the palette filtered), in a
// notebook of 10,000 notes of 2 KB against the same keys with 6 notes (target: every key,
// the first one included, within 2x). The window is shown: the hidden test window slows its
// timers and frames. Keys are real key events from the driver, at a typist's pace, so work
// a key leaves behind delays the next one. The palette is first opened a few seconds after the
// notebook shows, as a user would; each run opens it again and types the query anew.
//
//   VELLUMRY_BIN=build/vellumry node bench/search-palette.mjs [--runs N] [--query TEXT]

import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';
import { openLargeNotebook } from '../e2e/largeNotebook.mjs';
import { median, runsFromArguments } from './browser-page.mjs';

const RUNS = runsFromArguments(3);
// The query leaves 2 of the 10,000 notes and none of the 6, so the selection moves with it (the
// list keeps the selected note in view) and a note is opened at most keys; "--query 'note 0'"
// keeps the selected first note listed throughout, in both notebooks.
const queryAt = process.argv.indexOf('--query');
const QUERY = queryAt > 0 ? process.argv[queryAt + 1] : 'note 9999';
const KEY_GAP_MS = 120;
const SETTLE_MS = 5000;
const TARGET = 2;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
}

/** Runs in the page: for each keydown in the palette's field, the time until the frame after it is painted. */
const WATCH_KEYS = `
  window.__keyFrames = [];
  window.addEventListener('keydown', (event) => {
    // Escape closes the palette: its frame is not a key of the search.
    if (event.key === 'Escape' || !(event.target instanceof HTMLElement) || !event.target.matches('.palette-search')) return;
    const start = performance.now();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => window.__keyFrames.push(performance.now() - start);
      channel.port2.postMessage(null);
    });
  }, { capture: true });
  return true;`;

/** Types the query RUNS times into a freshly opened palette; answers each run's key times. */
async function typeQuery(display, count) {
  const run = await h.startProgram(display);
  try {
    const { session } = run;
    await openLargeNotebook(session, count, 2048, { focus: false });
    // Shown as the user sees it (an empty rect only restores the window).
    await session.setWindowRect({});
    await h.waitFor('the shown window', () => session.execute(`return document.visibilityState === 'visible';`));
    await session.execute(WATCH_KEYS);
    await sleep(SETTLE_MS);
    const runs = [];
    for (let round = 0; round < RUNS; round += 1) {
      await session.execute(`window.__keyFrames = [];
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
        return true;`);
      await h.waitFor('the palette', () => session.execute(`return document.activeElement?.matches('.palette-search') === true;`));
      const field = await session.driver.request('POST', session.path('/element'), { using: 'css selector', value: '.palette-search' });
      for (const [at, key] of [...QUERY].entries()) {
        const pressed = Date.now();
        await session.driver.request('POST', session.path(`/element/${field[ELEMENT]}/value`), { text: key });
        await h.waitFor('the frame after the key', () => session.execute('return window.__keyFrames.length > arguments[0];', [at]));
        await sleep(Math.max(0, KEY_GAP_MS - (Date.now() - pressed)));
      }
      runs.push(await session.execute('return window.__keyFrames;'));
      const shown = await session.execute(`return document.querySelectorAll('.palette-results [role="option"]').length;`);
      if (round === 0) process.stderr.write(`${count} notes: ${shown} results for "${QUERY}"\n`);
      await session.driver.request('POST', session.path(`/element/${field[ELEMENT]}/value`), { text: '\uE00C' });
      await h.waitFor('the palette to close', () => session.execute(`return document.querySelector('.palette-search') === null;`));
    }
    return runs;
  } finally {
    await h.closeProgram(run).catch(() => run.session.end());
  }
}

try {
  const { display } = await h.startXvfb();
  const small = await typeQuery(display, 6);
  const large = await typeQuery(display, 10_000);
  const figures = (runs) => ({
    first: runs[0][0],
    firstKeys: median(runs.map((keys) => keys[0])),
    later: median(runs.flatMap((keys) => keys.slice(1))),
    slowest: Math.max(...runs.flat()),
  });
  const l = figures(large);
  const s = figures(small);
  const row = (name, a, b) =>
    `  ${name.padEnd(34)} 10,000 notes ${a.toFixed(1).padStart(6)} ms | 6 notes ${b.toFixed(1).padStart(5)} ms | ratio ${(a / b).toFixed(2)}`;
  console.log(
    `search palette in the program, keydown to the frame after it, "${QUERY}" typed ${RUNS} times at ${KEY_GAP_MS} ms a key (target <= ${TARGET}x):`,
  );
  console.log(row('first key of the first search', l.first, s.first));
  console.log(row('first key of each search (median)', l.firstKeys, s.firstKeys));
  console.log(row('later keys (median)', l.later, s.later));
  console.log(row('slowest key', l.slowest, s.slowest));
  console.log(`  each key at 10,000 notes: ${large.map((keys) => keys.map((ms) => ms.toFixed(0)).join(' ')).join(' | ')}`);
  console.log(`  each key at 6 notes:      ${small.map((keys) => keys.map((ms) => ms.toFixed(0)).join(' ')).join(' | ')}`);
} finally {
  await h.stopAll();
}
