#!/usr/bin/env node
// Sticky relay cost in the notebook window: with 10,000 notes and a 100 KB note open in Write
// mode, the time from a key pressed in the editor to the bridge's save call, with 24 open sticky
// notes (the edited note among them) against the same page with none. Target: <= 1.15x.
// Runs the built page in headless Chromium with a fake bridge; prints medians.
//
//   node bench/sticky-relay.mjs [--runs N]

import {
  ensureBuilt,
  generatedNotebook,
  installBridge,
  installStickyHooks,
  median,
  runsFromArguments,
  withBrowser,
} from './browser-page.mjs';

const NOTES = 10_000;
const STICKIES = 24;
const KEYS = 30;
const RUNS = runsFromArguments(5);

ensureBuilt();

function notebook() {
  const doc = generatedNotebook({ count: NOTES });
  const line = 'A line of the long note that the user is typing into, with a [[Note 3]] link. #tag1\n';
  doc.notes[0].body = line.repeat(Math.ceil(100_000 / line.length));
  doc.settings = { selectedId: doc.notes[0].id, view: 'write', openIn: 'last' };
  return doc;
}

/** Median key-to-save time of KEYS keys typed at the end of the open note. */
async function keyToSave(context, url, doc, stickies) {
  const page = await context.newPage();
  await page.addInitScript(installStickyHooks);
  await page.addInitScript(installBridge, doc);
  await page.goto(url);
  await page.locator('.cm-content').waitFor({ timeout: 120_000 });
  await page.evaluate((ids) => ids.forEach((id) => window.__benchEmit('sticky:request', id)), stickies);
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.evaluate(() => {
    window.addEventListener('keydown', () => (window.__keyAt = performance.now()), { capture: true });
  });
  const times = [];
  for (let key = 0; key < KEYS; key += 1) {
    const saves = await page.evaluate(() => window.__saveTimes.length);
    await page.keyboard.type('x');
    await page.waitForFunction((count) => window.__saveTimes.length > count, saves);
    times.push(await page.evaluate(() => window.__saveTimes.at(-1) - window.__keyAt));
    // Let the save settle and the page go idle before the next key.
    await page.evaluate(() => new Promise((done) => setTimeout(done, 40)));
  }
  await page.close();
  return median(times);
}

await withBrowser(async (context, url) => {
  const doc = notebook();
  const ids = doc.notes.slice(0, STICKIES).map((note) => note.id);
  const none = [];
  const some = [];
  // Alternate which page goes first, so that neither always runs on a warmer browser.
  for (let run = 0; run < RUNS; run += 1) {
    if (run % 2 === 0) {
      none.push(await keyToSave(context, url, doc, []));
      some.push(await keyToSave(context, url, doc, ids));
    } else {
      some.push(await keyToSave(context, url, doc, ids));
      none.push(await keyToSave(context, url, doc, []));
    }
  }
  const base = median(none);
  const withStickies = median(some);
  console.log(`key to save call, ${NOTES} notes, a 100 KB note (median of ${RUNS} runs x ${KEYS} keys):`);
  console.log(`  no sticky notes          ${base.toFixed(2)} ms`);
  console.log(
    `  ${STICKIES} open sticky notes   ${withStickies.toFixed(2)} ms   ratio ${(withStickies / base).toFixed(2)} (target <= 1.15)`,
  );
});
