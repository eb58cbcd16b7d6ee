#!/usr/bin/env node
// Front-end benchmark: with a notebook of 10,000 notes, the time from page load to the first
// rendered note list, the time to switch between two notes, and how many of the workspace's
// panels render again for one keystroke in the editor. Runs the built page
// (desktop-dist) in headless Chromium with a fake bridge; prints the medians of a few runs.
//
//   node bench/frontend-list.mjs [--runs N]

import { ensureBuilt, generatedNotebook, installBridge, median, withBrowser } from './browser-page.mjs';

const NOTES = 10_000;
const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Math.max(1, Number(process.argv[runsArg + 1]) || 5) : 5;
const SWITCHES = 20;
const KEYSTROKES = 10;
const PANELS = ['Sidebar', 'NoteList', 'MainArea', 'Inspector', 'StatusBar'];

ensureBuilt();

/** Runs in the page before its scripts: the render counter and the clock. */
function watch() {
  // Asks the page to count its panels' renders.
  window.__vellumryRenders = {};
  const observer = new MutationObserver(() => {
    if (document.querySelector('.note-card')) {
      observer.disconnect();
      requestAnimationFrame(() => {
        window.__firstList = performance.now();
      });
    }
  });
  observer.observe(document, { childList: true, subtree: true });
}

await withBrowser(async (context, url) => {
  const loads = [];
  const switches = [];
  const panelsPerKey = [];
  const rendered = new Set();
  for (let run = 0; run < RUNS; run += 1) {
    const page = await context.newPage();
    await page.addInitScript(installBridge, generatedNotebook({ count: NOTES }));
    await page.addInitScript(watch);
    await page.goto(url);
    await page.waitForFunction(() => typeof window.__firstList === 'number', null, { timeout: 60_000 });
    loads.push(await page.evaluate(() => window.__firstList));

    const times = await page.evaluate(async (count) => {
      const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
      const cards = () => [...document.querySelectorAll('.note-card')];
      const results = [];
      for (let i = 0; i < count; i += 1) {
        const card = cards()[i % 2 === 0 ? 1 : 0];
        const title = card.querySelector('h2').textContent;
        const started = performance.now();
        card.click();
        while (document.querySelector('.document-title')?.value !== title) await frame();
        await frame();
        results.push(performance.now() - started);
      }
      return results;
    }, SWITCHES);
    switches.push(...times);

    await page.click('.view-switch button:has-text("Write")');
    await page.click('.cm-content');
    // Type on a new last line, so the keys add no tag, link or heading.
    await page.keyboard.press('Control+End');
    await page.keyboard.press('Enter');
    for (let key = 0; key < KEYSTROKES; key += 1) {
      await page.evaluate(() => {
        window.__vellumryRenders = {};
      });
      await page.keyboard.type('x');
      const counts = await page.evaluate(async () => {
        const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
        await frame();
        await new Promise((done) => setTimeout(done, 30));
        await frame();
        return window.__vellumryRenders;
      });
      const panels = PANELS.filter((name) => (counts[name] ?? 0) > 0);
      for (const name of panels) rendered.add(name);
      panelsPerKey.push(panels.length);
    }
    await page.close();
  }
  console.log(`notes in the notebook:                 ${NOTES}`);
  console.log(`page load to first rendered list:      ${median(loads).toFixed(1)} ms (median of ${RUNS} loads)`);
  console.log(`switch between two notes:              ${median(switches).toFixed(1)} ms (median of ${switches.length} switches)`);
  console.log(
    `panels rendered again per keystroke:   ${median(panelsPerKey)} of ${PANELS.length} (median of ${panelsPerKey.length} keys; ${[...rendered].join(', ') || 'none'})`,
  );
});
