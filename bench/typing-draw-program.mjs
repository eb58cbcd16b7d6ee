#!/usr/bin/env node
// Keys drawn while the notebook saves, in the real program's shown window (Xvfb with openbox):
// the delay from a key pressed through the X test extension, as a keyboard presses it, to its
// glyph on the screen (build/key_draw_probe watches the line being typed), in a notebook of
// 10,000 notes of 2 KB against the 6 notes of the welcome notebook. Each key is a change that
// saves the whole document: in the large notebook a save of 10,000 notes is in flight at every
// key. A first key after a pause longer than the store keeps its note texts sends the whole
// notebook encoded anew: the first figure of each run.
// Target: the median delay within 2x of 6 notes.
//
//   VELLUMRY_BIN=build/vellumry node bench/typing-draw-program.mjs [--runs N] [--probe build/key_draw_probe]

import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';
import { xdotool } from '../e2e/screen.mjs';
import { largeNotebookFolder, startShownWithNewNote, stopShown } from '../e2e/shownProgram.mjs';
import { median } from './browser-page.mjs';

const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const RUNS = Math.max(1, Number(option('--runs', 3)) || 1);
const PROBE = option('--probe', join(dirname(h.binary ?? 'build/vellumry'), 'key_draw_probe'));
const KEYS = 'm'.repeat(30);
const GAP_MS = 120;

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
}
if (!existsSync(PROBE)) {
  console.error(`${PROBE} is missing: cmake --build build --target key_draw_probe`);
  process.exit(2);
}

/** One run: a new note, its title, then KEYS timed one by one; answers the delays in ms. */
async function run(display, notebook) {
  try {
    const { main } = await startShownWithNewNote(display, notebook);
    xdotool(display, 'type', '--delay', '40', 'Drawing keys');
    xdotool(display, 'key', 'Return');
    // Past the time the store keeps its note texts: the first key's save encodes every note.
    await sleep(11_000);
    // The note's first line: right of the content's left edge, below its title.
    const rect = [main.x + 600, main.y + 345, 560, 40];
    const probe = spawnSync(PROBE, [...rect.map(String), KEYS, String(GAP_MS)], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
      timeout: 600_000,
    });
    if (probe.status !== 0) throw new Error(`the probe failed: ${probe.stderr}`);
    return JSON.parse(probe.stdout).ms;
  } finally {
    stopShown();
  }
}

const { display } = await h.startXvfb();
try {
  // The new note the run types in makes 10,000, the most a notebook keeps.
  const large = await largeNotebookFolder(display, 9_999);
  const figures = { 6: [], 10000: [] };
  for (let round = 0; round < RUNS; round += 1) {
    figures[6].push(await run(display, null));
    figures[10000].push(await run(display, large));
  }
  const summary = (runs) => {
    const all = runs.flat();
    const missed = all.filter((ms) => ms < 0).length;
    const drawn = all.filter((ms) => ms >= 0);
    return { median: median(drawn), worst: Math.max(...drawn), first: median(runs.map((ms) => ms[0])), missed };
  };
  const small = summary(figures[6]);
  const big = summary(figures[10000]);
  const line = (name, s) =>
    `${name}: median ${s.median.toFixed(1)} ms, worst ${s.worst.toFixed(1)} ms, first key after a pause ${s.first.toFixed(1)} ms` +
    (s.missed ? `, ${s.missed} keys not drawn in 10 s` : '');
  console.log(`key to screen, ${KEYS.length} keys x ${RUNS} runs, one key every ${GAP_MS} ms`);
  console.log(line('6 notes', small));
  console.log(line('10,000 notes', big));
  console.log(`ratio (median): ${(big.median / small.median).toFixed(2)}x (target within 2x)`);
  console.log(`ratio (worst): ${(big.worst / small.worst).toFixed(2)}x`);
} finally {
  stopShown();
  await h.stopAll();
}
