#!/usr/bin/env node
// The sticky relay's hop through the real program: a 500 KB edit from a sticky window's page
// (`vellumrySticky.edit`) until the notebook window's page receives it as "sticky:edit",
// against a same-size command round trip from the sticky page (the body to the native side,
// a small answer back) measured in the same run. Target: <= 3x.
//
// Both pages stamp Date.now(): one machine, one clock, so the stamps of the two web processes
// compare. The notebook page's own relay listener is subscribed first, so the stamp taken by
// the listener added here falls after the page has received (and merged) the edit, and the
// event's payload goes to the page twice: the figure is an upper bound.
//
//   VELLUMRY_BIN=build/vellumry node bench/sticky-hop-program.mjs [--runs N]

import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';

const BYTES = 500_000;
const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Math.max(1, Number(process.argv[runsAt + 1]) || 1) : 15;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
}

async function findStickyWindow(session, mainHandle) {
  return h.waitFor('a sticky-note window among the handles', async () => {
    for (const handle of await session.windowHandles()) {
      if (handle === mainHandle) continue;
      await session.switchToWindow(handle);
      if (await session.execute("return typeof window.vellumrySticky === 'object';")) return handle;
    }
    await session.switchToWindow(mainHandle);
    return undefined;
  });
}

try {
  const { display } = await h.startXvfb();
  const { session } = await h.startProgram(display);
  const mainHandle = await session.currentWindow();

  // The sticky shows the first note; the notebook shows another, as while typing in the sticky.
  const opened = await h.waitFor('a note opened as a sticky', async () => {
    const answer = await session.executeAsync(
      `const done = arguments[arguments.length - 1];
       (async () => {
         const doc = await window.quorvale.load();
         if (!doc || doc.notes.length < 2) return null;
         const note = doc.notes.find((candidate) => candidate.id !== doc.settings.selectedId);
         await window.quorvale.stickies.open(note.id);
         return note.id;
       })().then((id) => done({ id }), (error) => done({ error: String(error && error.message) }));`,
    );
    if (answer.error) throw new Error(answer.error);
    return answer.id;
  });
  await session.execute(
    `window.__hopArrivals = {};
     window.__VELLUMRY__.event.listen('sticky:edit', (message) => {
       window.__hopArrivals[message.payload.seq] = Date.now();
     });
     return true;`,
  );

  // Test mode keeps windows hidden, and WebKit throttles hidden pages; show both, as the user
  // sees them (an empty rect only restores the window).
  await session.setWindowRect({});
  const stickyHandle = await findStickyWindow(session, mainHandle);
  await session.setWindowRect({});
  await h.waitFor('the sticky editor', () => session.execute("return Boolean(document.querySelector('.sticky-body [contenteditable=true]'));"));

  const trips = [];
  const sent = {};
  const answered = [];
  // Sequence numbers far above the page's own keep the page's edit queue out of the way.
  const firstSeq = 1_000_000;
  for (let run = 0; run < RUNS; run += 1) {
    const seq = firstSeq + run;
    const result = await session.executeAsync(
      `const [bytes, seq, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
       const body = (seq + ' ').padEnd(bytes, 'x');
       (async () => {
         // The floor: a cheap command carrying the same body (the extra argument is ignored).
         let begun = Date.now();
         await window.__VELLUMRY__.invoke('sticky_pinned', { pad: body });
         const trip = Date.now() - begun;
         const sent = Date.now();
         await window.vellumrySticky.edit(body, seq);
         return { trip, sent, answered: Date.now() };
       })().then(done, (error) => done({ error: String(error && error.message) }));`,
      [BYTES, seq],
    );
    if (result.error) throw new Error(result.error);
    trips.push(result.trip);
    sent[seq] = result.sent;
    answered.push(result.answered - result.sent);
    // The notebook merges, re-renders and saves each edit; let it settle before the next run.
    await sleep(700);
  }

  await session.switchToWindow(mainHandle);
  const arrivals = await h.waitFor('every edit at the notebook page', async () => {
    const stamps = await session.execute('return window.__hopArrivals;');
    return Object.keys(stamps).length >= RUNS ? stamps : undefined;
  });
  const hops = Object.keys(sent).map((seq) => arrivals[seq] - sent[seq]);
  const trip = median(trips);
  const hop = median(hops);
  console.log(`a ${BYTES / 1000} KB body from a sticky window of the real program (median of ${RUNS}; note ${opened}, window ${stickyHandle}):`);
  console.log(`  command round trip (floor)            ${trip.toFixed(1)} ms   [${trips.join(', ')}]`);
  console.log(`  edit received by the notebook page    ${hop.toFixed(1)} ms   [${hops.join(', ')}]`);
  console.log(`  of which until the edit call is answered ${median(answered).toFixed(1)} ms (the event is on its way)`);
  console.log(`  ratio ${(hop / trip).toFixed(2)} (target <= 3)`);
  await session.end();
} finally {
  await h.stopAll();
}
