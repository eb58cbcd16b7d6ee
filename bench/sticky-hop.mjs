#!/usr/bin/env node
// The sticky relay's hop: a 500 KB edit sent by a sticky window's page until the notebook page
// holds it, against a same-size command round trip from the sticky page (the body to the
// native side, null back). Target: <= 3x. The notebook (10,000 notes) shows another note, as
// while the user types in the sticky. Two tabs of the built page in headless Chromium stand for
// the two windows; this process stands for the native side and forwards the edit as the
// "sticky:edit" event, as the window shell does.
//
// Two figures for the edit, both from the moment the sticky page sends it:
//   - reached: the notebook page's relay has merged it (the note's `updatedAt`, which the merge
//     sets, read from the saved notebook);
//   - applied and saved: the later of its save handed to the bridge and the note list showing
//     it (the edited note's card).
// Both tabs stamp Date.now(), one clock.
//
//   node bench/sticky-hop.mjs [--runs N]

import {
  ensureBuilt,
  generatedNotebook,
  installBridge,
  installStickyHooks,
  median,
  runsFromArguments,
  withBrowser,
} from './browser-page.mjs';

const BYTES = 499_000;
const RUNS = runsFromArguments(21);

ensureBuilt();

/** Runs in the sticky tab before its scripts: the shell's plumbing, whose calls go to this process. */
function installStickyBridge() {
  const answers = {
    sticky_ready: () => null,
    sticky_edit: ({ body, seq }) => window.__benchEdit(body, seq),
    sticky_reveal: () => null,
    sticky_close: () => null,
    sticky_pin: ({ onTop }) => onTop,
    sticky_pinned: () => true,
  };
  const invoke = (cmd, args) =>
    Object.hasOwn(answers, cmd) ? Promise.resolve().then(() => answers[cmd](args ?? {})) : Promise.reject('not in this benchmark');
  Object.defineProperty(window, '__VELLUMRY__', {
    value: Object.freeze({
      invoke,
      invokeJson: (cmd, name, text) => invoke(cmd, { [name]: JSON.parse(text) }),
      event: Object.freeze({ listen: () => Promise.resolve(() => Promise.resolve()) }),
    }),
  });
}

await withBrowser(async (context, url) => {
  const doc = generatedNotebook({ count: 10_000 });
  const id = doc.notes[0].id;
  doc.settings = { selectedId: doc.notes[1].id, view: 'read' };

  const notebook = await context.newPage();
  /** The synchronous part of the page's own listener of the event: the merge and the save call. */
  const merges = [];
  await notebook.addInitScript(installStickyHooks);
  await notebook.addInitScript(installBridge, doc);
  await notebook.goto(url);
  await notebook.locator('.view-switch').waitFor({ timeout: 120_000 });
  await notebook.evaluate((noteId) => {
    window.__benchEmit('sticky:request', noteId);
    window.__hop = { saved: {}, shown: {} };
    window.__benchSaved = (data) => {
      const note = data.notes.find((candidate) => candidate.id === noteId);
      const seq = /^(\d+) /.exec(note.body)?.[1];
      if (seq) window.__hop.saved[seq] = { at: Date.now(), updatedAt: note.updatedAt };
    };
    const list = document.querySelector('.list-scroll');
    new MutationObserver(() => {
      for (const excerpt of list.querySelectorAll('.note-card p')) {
        const seq = /^(\d+) x/.exec(excerpt.textContent ?? '')?.[1];
        if (seq && !(seq in window.__hop.shown)) window.__hop.shown[seq] = Date.now();
      }
    }).observe(list, { subtree: true, childList: true, characterData: true });
  }, id);

  const sticky = await context.newPage();
  // The native side: sticky_edit becomes "sticky:edit" in the notebook window.
  const delivered = {};
  await sticky.exposeFunction('__benchEdit', async (body, seq) => {
    const inPage = await notebook.evaluate(
      (edit) => {
        const at = Date.now();
        const begun = performance.now();
        window.__benchEmit('sticky:edit', edit);
        return { at, took: performance.now() - begun };
      },
      { id, body, seq },
    );
    delivered[seq] = inPage.at;
    merges.push(inPage.took);
    return null;
  });
  await sticky.exposeFunction('__benchCommand', () => null);
  await sticky.addInitScript(installStickyBridge);
  await sticky.goto(url + '?window=sticky');
  await sticky.locator('.sticky-titlebar').waitFor({ timeout: 60_000 });

  const trips = [];
  const reached = [];
  const applied = [];
  const pageWork = [];
  for (let run = 1; run <= RUNS; run += 1) {
    await sticky.evaluate(
      ([bytes, n]) => {
        window.__body = `${n} `.padEnd(bytes, 'x');
      },
      [BYTES, run],
    );

    const started = performance.now();
    await sticky.evaluate(() => window.__benchCommand(window.__body));
    trips.push(performance.now() - started);

    const sent = await sticky.evaluate((n) => {
      const at = Date.now();
      void window.vellumrySticky.edit(window.__body, n);
      return at;
    }, run);
    const handle = await notebook.waitForFunction(
      (n) => window.__hop.saved[n] && window.__hop.shown[n] && { ...window.__hop.saved[n], shown: window.__hop.shown[n] },
      String(run),
      { timeout: 60_000, polling: 5 },
    );
    const seen = await handle.jsonValue();
    reached.push(seen.updatedAt - sent);
    applied.push(Math.max(seen.at, seen.shown) - sent);
    pageWork.push(Math.max(seen.at, seen.shown) - delivered[run]);
    // Start the next run once the notebook page is idle.
    await notebook.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 100))));
  }
  const trip = median(trips);
  const reach = median(reached);
  const apply = median(applied);
  console.log(`a ${Math.round(BYTES / 1000)} KB body from the sticky page (median of ${RUNS}):`);
  console.log(`  command round trip                        ${trip.toFixed(1)} ms`);
  console.log(`  edit reached the notebook page (merged)   ${reach.toFixed(1)} ms   ratio ${(reach / trip).toFixed(2)} (target <= 3)`);
  console.log(`  edit applied and saved                    ${apply.toFixed(1)} ms   ratio ${(apply / trip).toFixed(2)}`);
  console.log(`  of which in the notebook page             ${median(pageWork).toFixed(1)} ms from the event to applied and saved`);
  console.log(`  of which the page's listener              ${median(merges).toFixed(1)} ms (the merge and the save call; 10,000 notes)`);
});
