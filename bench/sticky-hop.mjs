#!/usr/bin/env node
// The sticky relay's hop: a 500 KB edit sent by a sticky window's page until the notebook page
// has received and merged it (a listener subscribed after the page's own), against a same-size
// command round trip from the sticky page (the body to the native side, null back). Target:
// <= 3x. The notebook shows another note, as while the user types in the sticky. Two tabs of the built
// page in headless Chromium stand for the two windows; this process stands for the native side
// and forwards the edit as the "sticky:edit" event, as the window shell does.
//
//   node bench/sticky-hop.mjs [--runs N]

import { ensureBuilt, generatedNotebook, installBridge, installStickyHooks, median, runsFromArguments, withBrowser } from './browser-page.mjs';

const BYTES = 499_000;
const RUNS = runsFromArguments(21);

ensureBuilt();

/** Runs in the sticky tab before its scripts: a sticky bridge whose calls go to this process. */
function installStickyBridge() {
  const ok = (value) => Promise.resolve(value);
  Object.defineProperty(window, 'vellumrySticky', {
    value: Object.freeze({
      ready: () => ok(null),
      edit: (body, seq) => window.__benchEdit(body, seq),
      reveal: () => ok(null),
      close: () => ok(null),
      pin: (onTop) => ok(onTop),
      pinned: () => ok(true),
      onNote: () => () => undefined,
    }),
  });
}

await withBrowser(async (context, url) => {
  const doc = generatedNotebook({ count: 10_000 });
  const id = doc.notes[0].id;
  doc.settings = { selectedId: doc.notes[1].id, view: 'read' };

  const notebook = await context.newPage();
  /** The notebook page's own part: its listeners of the event, the merge among them. */
  const merges = [];
  let arrived = null;
  await notebook.exposeFunction('__benchArrived', () => arrived?.());
  await notebook.addInitScript(installStickyHooks);
  await notebook.addInitScript(installBridge, doc);
  await notebook.goto(url);
  await notebook.locator('.view-switch').waitFor({ timeout: 120_000 });
  await notebook.evaluate((noteId) => {
    window.__benchEmit('sticky:request', noteId);
    // The page's own listener has merged the edit and queued its save when this one runs.
    window.__benchListen('sticky:edit', () => void window.__benchArrived());
  }, id);

  const sticky = await context.newPage();
  // The native side: sticky_edit becomes "sticky:edit" in the notebook window.
  await sticky.exposeFunction('__benchEdit', async (body, seq) => {
    const inPage = await notebook.evaluate((edit) => {
      const begun = performance.now();
      window.__benchEmit('sticky:edit', edit);
      return performance.now() - begun;
    }, { id, body, seq });
    merges.push(inPage);
    return null;
  });
  await sticky.exposeFunction('__benchCommand', () => null);
  await sticky.addInitScript(installStickyBridge);
  await sticky.goto(url);
  await sticky.locator('.sticky-titlebar').waitFor({ timeout: 60_000 });

  const savesBefore = await notebook.evaluate(() => window.__saveTimes.length);
  const hops = [];
  const trips = [];
  for (let run = 1; run <= RUNS; run += 1) {
    await sticky.evaluate(([bytes, n]) => {
      window.__body = `${n} `.padEnd(bytes, 'x');
    }, [BYTES, run]);

    let started = performance.now();
    await sticky.evaluate(() => window.__benchCommand(window.__body));
    trips.push(performance.now() - started);

    const merged = new Promise((done) => (arrived = done));
    started = performance.now();
    await sticky.evaluate((n) => void window.vellumrySticky.edit(window.__body, n), run);
    await merged;
    hops.push(performance.now() - started);
    // The notebook re-renders after each merge; start the next run once it is idle.
    await notebook.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 100))));
  }
  // Every edit differs from the note, so each one must have been merged and saved.
  await notebook.waitForFunction((count) => window.__saveTimes.length >= count, savesBefore + RUNS, { timeout: 60_000 });
  const trip = median(trips);
  const hop = median(hops);
  console.log(`a ${Math.round(BYTES / 1000)} KB body from the sticky page (median of ${RUNS}):`);
  console.log(`  command round trip                 ${trip.toFixed(1)} ms`);
  console.log(`  edit merged by the notebook page   ${hop.toFixed(1)} ms   ratio ${(hop / trip).toFixed(2)} (target <= 3)`);
  console.log(`  of which the notebook page's merge ${median(merges).toFixed(1)} ms (10,000 notes)`);
});
