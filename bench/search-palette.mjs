#!/usr/bin/env node
// Search-palette benchmark, as the user feels it: each key typed into the palette, timed from
// its keydown until the next frame is painted (the results, the preview and the note list
// behind the palette filtered), in a notebook of 10,000 notes against the same keys with 6
// notes (target: within 2x). Keys come at a typist's pace, so work a key leaves behind delays
// the next one. Notes of 2 KB, 20 MB of text in all. Also the page's JavaScript heap at rest
// after the search against before it: what the search keeps must go when the palette closes. Runs the built page in headless Chromium; prints medians; never fails on time.
//
//   node bench/search-palette.mjs [--runs N]

import { generatedNotebook, median, offerNotebook, runsFromArguments, installBridge, ensureBuilt, withBrowser } from './browser-page.mjs';

const RUNS = runsFromArguments(3);
const QUERY = 'note 9999';
const KEY_GAP_MS = 120;
const TARGET = 2;

/** Runs in the page: for each keydown in the palette's field, the time until the frame after it is painted. */
function watchKeys() {
  window.__keyFrames = [];
  window.addEventListener(
    'keydown',
    (event) => {
      if (!(event.target instanceof HTMLElement) || !event.target.matches('.palette-search')) return;
      const start = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__keyFrames.push(performance.now() - start), 0));
    },
    { capture: true },
  );
}

/** `count` notes of about 2 KB each, as the notebooks users keep. */
function notebookOf(count) {
  const notebook = generatedNotebook({ count });
  for (const [i, note] of notebook.notes.entries()) {
    let body = note.body;
    for (let line = 0; body.length < 2_000; line += 1) {
      body += `\n\nParagraph ${line} of entry ${i}: Thoughts Written Down with Some Capitals, a list of things to do, and Ideas for later.`;
    }
    note.body = body;
  }
  return notebook;
}

async function typeQuery(context, url, notebook) {
  const page = await context.newPage();
  await page.addInitScript(installBridge, offerNotebook(notebook));
  await page.addInitScript(watchKeys);
  await page.goto(url);
  await page.locator('.note-card').first().waitFor({ timeout: 120_000 });
  const cdp = await page.context().newCDPSession(page);
  const heapAtRest = async () => {
    await cdp.send('HeapProfiler.collectGarbage');
    return (await cdp.send('Runtime.getHeapUsage')).usedSize;
  };
  const before = await heapAtRest();
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    await page.keyboard.press('Control+k');
    await page.locator('.palette-search').waitFor();
    await page.evaluate(() => (window.__keyFrames = []));
    for (const key of QUERY) {
      const pressed = Date.now();
      await page.keyboard.type(key);
      await page.waitForFunction((count) => window.__keyFrames.length >= count, (times.length % QUERY.length) + 1);
      await page.waitForTimeout(Math.max(0, KEY_GAP_MS - (Date.now() - pressed)));
      times.push(await page.evaluate(() => window.__keyFrames.at(-1)));
    }
    const shown = await page.locator('.palette-results [role="option"]').count();
    if (run === 0) process.stderr.write(`${notebook.notes.length} notes: ${shown} results for "${QUERY}"\n`);
    await page.keyboard.press('Escape');
    await page.locator('.palette-search').waitFor({ state: 'detached' });
  }
  const after = await heapAtRest();
  await page.close();
  return { times, before, after };
}

ensureBuilt();
const [large, small] = await withBrowser(async (context, url) => [
  await typeQuery(context, url, notebookOf(10_000)),
  await typeQuery(context, url, notebookOf(6)),
]);
const figure = median(large.times);
const floor = median(small.times);
console.log(`search palette, keydown to the next painted frame, "${QUERY}" typed ${RUNS} times at ${KEY_GAP_MS} ms a key (medians):`);
console.log(
  `  10,000 notes ${figure.toFixed(1).padStart(7)} ms | floor (6 notes) ${floor.toFixed(1).padStart(6)} ms | ratio ${(figure / floor).toFixed(2)} (target <= ${TARGET})`,
);
console.log(`  slowest key: 10,000 notes ${Math.max(...large.times).toFixed(1)} ms, 6 notes ${Math.max(...small.times).toFixed(1)} ms`);
const mb = (bytes) => (bytes / 1024 / 1024).toFixed(1);
console.log(
  `  page's JS heap at rest, 10,000 notes: ${mb(large.after)} MB after searching and closing the palette | floor (before searching) ${mb(large.before)} MB | ratio ${(large.after / large.before).toFixed(2)} (target <= 1.1; the lower-cased copies kept would make it 1.6)`,
);
