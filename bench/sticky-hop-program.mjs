#!/usr/bin/env node
// The sticky relay's hop through the real program: a 500 KB edit from a sticky window's page
// (`vellumrySticky.edit`) until the notebook window's page holds it, against a same-size
// command round trip from the sticky page (the body to the native side, a small answer back)
// measured in the same run. Target: <= 3x.
//
// Two figures for the edit, both from the moment the sticky page sends it:
//   - reached: the notebook page's relay has merged it into the document. The stamp is the
//     note's `updatedAt`, which the merge sets, read back from the saved notebook.
//   - applied and saved: the later of the note list showing it (the edited note's card) and
//     its save written ("Saved on this device" shown again after the edit's "Saving…").
// Both pages stamp Date.now(): one machine, one clock, so the stamps of the two web processes
// compare. The benchmark adds no listener of its own to the notebook page, so the event is
// delivered once, as in normal use.
//
//   VELLUMRY_BIN=build/vellumry node bench/sticky-hop-program.mjs [--runs N]

import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';
import { findStickyWindow } from '../e2e/stickyWindows.mjs';
import { median } from './browser-page.mjs';

const BYTES = 500_000;
const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Math.max(1, Number(process.argv[runsAt + 1]) || 1) : 15;

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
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
  // When a note card first shows each edit (its excerpt starts with the edit's number), and
  // each time the status shows the saved state again after "Saving…".
  await session.execute(
    `const status = document.querySelector('.status-save');
     const list = document.querySelector('.list-scroll');
     window.__hopSaved = [];
     window.__hopShown = {};
     let saving = false;
     new MutationObserver(() => {
       const text = status.textContent;
       if (text.includes('Saving')) saving = true;
       else if (saving && text.includes('Saved on this device')) {
         saving = false;
         window.__hopSaved.push(Date.now());
       }
     }).observe(status, { subtree: true, childList: true, characterData: true });
     new MutationObserver(() => {
       for (const excerpt of list.querySelectorAll('.note-card p')) {
         const seq = /^(\\d+) x/.exec(excerpt.textContent ?? '')?.[1];
         if (seq && !(seq in window.__hopShown)) window.__hopShown[seq] = Date.now();
       }
     }).observe(list, { subtree: true, childList: true, characterData: true });
     return true;`,
  );
  // Test mode keeps windows hidden, and WebKit throttles hidden pages; show both, as the user
  // sees them (an empty rect only restores the window).
  await session.setWindowRect({});
  const stickyHandle = await findStickyWindow(session, mainHandle);
  await session.setWindowRect({});
  await h.waitFor('the sticky editor', () =>
    session.execute("return Boolean(document.querySelector('.sticky-body [contenteditable=true]'));"),
  );

  const trips = [];
  const reached = [];
  const shownAt = [];
  const savedAt = [];
  const applied = [];
  const answered = [];
  // Sequence numbers far above the page's own keep the page's edit queue out of the way.
  const firstSeq = 1_000_000;
  for (let run = 0; run < RUNS; run += 1) {
    const seq = firstSeq + run;
    await session.switchToWindow(mainHandle);
    const savesBefore = await session.execute('return window.__hopSaved.length;');
    await session.switchToWindow(stickyHandle);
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

    await session.switchToWindow(mainHandle);
    const saved = await h.waitFor(`edit ${seq} saved by the notebook page`, async () => {
      const stamps = await session.execute('return window.__hopSaved;');
      return stamps.length > savesBefore ? stamps[stamps.length - 1] : undefined;
    });
    const shown = await h.waitFor(`edit ${seq} shown in the note list`, () =>
      session.execute('return window.__hopShown[arguments[0]];', [String(seq)]),
    );
    const stored = await session.executeAsync(
      `const [id, done] = [arguments[0], arguments[arguments.length - 1]];
       window.quorvale.load().then((doc) => {
         const note = doc.notes.find((candidate) => candidate.id === id);
         done({ updatedAt: note.updatedAt, head: note.body.slice(0, 16) });
       }, (error) => done({ error: String(error && error.message) }));`,
      [opened],
    );
    if (stored.error) throw new Error(stored.error);
    if (!stored.head.startsWith(`${seq} `)) throw new Error(`the saved note does not hold edit ${seq}`);
    trips.push(result.trip);
    answered.push(result.answered - result.sent);
    reached.push(stored.updatedAt - result.sent);
    shownAt.push(shown - result.sent);
    savedAt.push(saved - result.sent);
    applied.push(Math.max(shown, saved) - result.sent);
    // Let the notebook page settle before the next run.
    await sleep(700);
  }

  // How long the save command takes on its own for this notebook with the 500 KB note changed
  // each time, as after an edit: the part of "saved" that is the native write, not the page.
  const saves = await session.executeAsync(
    `const [id, count, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
     (async () => {
       const doc = await window.quorvale.load();
       const note = doc.notes.find((candidate) => candidate.id === id);
       const times = [];
       for (let run = 0; run < count; run += 1) {
         note.body = 'save ' + run + note.body.slice(6 + String(run).length);
         const begun = Date.now();
         await window.quorvale.save(JSON.stringify(doc));
         times.push(Date.now() - begun);
       }
       return times;
     })().then(done, (error) => done({ error: String(error && error.message) }));`,
    [opened, Math.min(RUNS, 7)],
  );
  if (saves.error) throw new Error(saves.error);

  const trip = median(trips);
  const reach = median(reached);
  const apply = median(applied);
  console.log(
    `a ${BYTES / 1000} KB body from a sticky window of the real program (median of ${RUNS}; note ${opened}, window ${stickyHandle}):`,
  );
  console.log(`  command round trip (floor)                  ${trip.toFixed(1)} ms   [${trips.join(', ')}]`);
  console.log(`  edit reached the notebook page (merged)     ${reach.toFixed(1)} ms   [${reached.join(', ')}]`);
  console.log(`  edit shown in the notebook's note list      ${median(shownAt).toFixed(1)} ms   [${shownAt.join(', ')}]`);
  console.log(`  edit saved ("Saved on this device" again)   ${median(savedAt).toFixed(1)} ms   [${savedAt.join(', ')}]`);
  console.log(`  edit applied and saved (the later of both)  ${apply.toFixed(1)} ms   [${applied.join(', ')}]`);
  console.log(`  until the sticky's edit call was answered   ${median(answered).toFixed(1)} ms`);
  console.log(`  the save command on its own (note changed)  ${median(saves).toFixed(1)} ms   [${saves.join(', ')}]`);
  console.log(`  ratio reached ${(reach / trip).toFixed(2)} (target <= 3), applied and saved ${(apply / trip).toFixed(2)}`);
  await session.end();
} finally {
  await h.stopAll();
}
