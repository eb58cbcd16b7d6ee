#!/usr/bin/env node
// Search-palette benchmark in the real program (its WebKitGTK engine), as the user feels it:
// each key typed into the palette, timed in the page from its keydown until the frame after it
// is painted (the results and the preview), in a notebook of 10,000 notes of 2 KB against the
// same keys with 6 notes (target: every key, the first one included, within 2x). The window is
// shown: the hidden test window slows its timers and frames. Keys are real key events from the
// driver, at a typist's pace, so work a key leaves behind delays the next one. The palette is
// first opened a few seconds after the notebook shows, as a user would; each run opens it again
// and types the query anew.
//
// Drawing changed results costs the same at any size (a key that replaces the rows takes
// about as long with 100 notes as with 10,000), so the six notes are ones the query finds at
// every key, as it does in the 10,000: both redraw their results at the same keys. For
// reference, the same keys with the first six notes, which the query leaves from its sixth
// key on, so that from there those keys draw nothing but the typed character.
//
//   VELLUMRY_BIN=build/vellumry node bench/search-palette.mjs [--runs N] [--query TEXT] [--six N,N,...]

import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';
import { openLargeNotebook } from '../e2e/largeNotebook.mjs';
import { median, runsFromArguments } from './browser-page.mjs';

const RUNS = runsFromArguments(3);
const argument = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
// A rare word: its last keys read the whole notebook and leave 2 of the 10,000 notes; each of
// its keys from the sixth on finds one note fewer among the six.
const QUERY = argument('--query', 'note 9999');
const SIX = argument('--six', '0,5,9,99,999,9999').split(',').map(Number);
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
async function typeQuery(display, name, count, numbers = null) {
  const run = await h.startProgram(display);
  try {
    const { session } = run;
    await openLargeNotebook(session, count, 2048, { focus: false, numbers });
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
      if (round === 0) process.stderr.write(`${name}: ${shown} results for "${QUERY}"\n`);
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
  const six = await typeQuery(display, `notes ${SIX.join(', ')}`, SIX.length, SIX);
  const firstSix = await typeQuery(display, 'notes 0 to 5', 6);
  const large = await typeQuery(display, '10,000 notes', 10_000);
  const figures = (runs) => ({
    first: runs[0][0],
    firstKeys: median(runs.map((keys) => keys[0])),
    later: median(runs.flatMap((keys) => keys.slice(1))),
    slowest: Math.max(...runs.flat()),
  });
  const l = figures(large);
  const s = figures(six);
  const f = figures(firstSix);
  const row = (name, a, b) =>
    `  ${name.padEnd(34)} 10,000 notes ${a.toFixed(1).padStart(6)} ms | 6 notes ${b.toFixed(1).padStart(5)} ms | ratio ${(a / b).toFixed(2)}`;
  const keys = (runs) => runs.map((run) => run.map((ms) => ms.toFixed(0)).join(' ')).join(' | ');
  console.log(
    `search palette in the program, keydown to the frame after it, "${QUERY}" typed ${RUNS} times at ${KEY_GAP_MS} ms a key, against notes ${SIX.join(', ')} (target <= ${TARGET}x):`,
  );
  console.log(row('first key of the first search', l.first, s.first));
  console.log(row('first key of each search (median)', l.firstKeys, s.firstKeys));
  console.log(row('later keys (median)', l.later, s.later));
  console.log(row('slowest key', l.slowest, s.slowest));
  console.log(`  each key at 10,000 notes: ${keys(large)}`);
  console.log(`  each key at 6 notes:      ${keys(six)}`);
  console.log('for reference, against notes 0 to 5, where the query finds nothing from its sixth key on:');
  console.log(row('first key of each search (median)', l.firstKeys, f.firstKeys));
  console.log(row('later keys (median)', l.later, f.later));
  console.log(`  each key at 6 notes:      ${keys(firstSix)}`);
} finally {
  await h.stopAll();
}
