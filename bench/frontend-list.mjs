#!/usr/bin/env node
// Front-end benchmark for a large notebook, each figure beside the same work on a small one:
//   - page load to the first rendered note list: 10,000 notes against the welcome notebook;
//   - switching between two notes: 10,000 notes against 6;
//   - one typed character reaching the save call: in a note of nearly 500,000 bytes against a 1 KB note;
//   - how many of the workspace's panels render again for one keystroke.
// Runs the built page (desktop-dist) in headless Chromium with a fake bridge; prints medians.
//
//   node bench/frontend-list.mjs [--runs N]

import { ensureBuilt, generatedNotebook, installBridge, median, offerNotebook, runsFromArguments, withBrowser } from './browser-page.mjs';

const NOTES = 10_000;
const RUNS = runsFromArguments(5);
const SWITCHES = 20;
const KEYSTROKES = 10;
const PANELS = ['Sidebar', 'NoteList', 'MainArea', 'Inspector', 'StatusBar'];

ensureBuilt();

/** Runs in the page before its scripts: the render counter and the first-list clock. */
function watch() {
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

/** A notebook of one note whose body is `bytes` long in paragraphs, lists and headings, plus one short note. */
function oneNoteOf(bytes) {
  const notebook = generatedNotebook({ count: 2 });
  const section =
    '## A heading\n\nA paragraph of prose that goes on for a while, with *emphasis* and a `code` span.\n' +
    'It has a second line before it ends.\n\n- a list item\n- another list item\n\n';
  notebook.notes[0].body = section.repeat(Math.ceil(bytes / section.length)).slice(0, bytes);
  notebook.settings.selectedId = notebook.notes[0].id;
  return notebook;
}

async function openPage(context, url, notebook) {
  const page = await context.newPage();
  await page.addInitScript(installBridge, offerNotebook(notebook));
  await page.addInitScript(watch);
  await page.goto(url);
  await page.waitForFunction(() => typeof window.__firstList === 'number', null, { timeout: 60_000 });
  return page;
}

async function firstList(context, url, notebook) {
  const loads = [];
  for (let run = 0; run < RUNS; run += 1) {
    const page = await openPage(context, url, notebook);
    loads.push(await page.evaluate(() => window.__firstList));
    await page.close();
  }
  return median(loads);
}

async function switching(context, url, notebook) {
  const page = await openPage(context, url, notebook);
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
  }, SWITCHES * RUNS);
  await page.close();
  return median(times);
}

/** Types on a new last line of the open note; answers the key-to-save times and panels per key. */
async function typing(context, url, notebook) {
  const page = await openPage(context, url, notebook);
  await page.click('.view-switch button:has-text("Write")');
  await page.click('.cm-content');
  await page.keyboard.press('Control+End');
  await page.keyboard.press('Enter');
  await page.evaluate(() => {
    window.addEventListener('keydown', () => (window.__keyAt = performance.now()), { capture: true });
  });
  const toSave = [];
  const panelsPerKey = [];
  const rendered = new Set();
  for (let key = 0; key < KEYSTROKES * RUNS; key += 1) {
    await page.evaluate(() => {
      window.__vellumryRenders = {};
      window.__vellumrySaves = [];
    });
    await page.keyboard.type('x');
    const { delay, counts } = await page.evaluate(async () => {
      const frame = () => new Promise((done) => requestAnimationFrame(() => done()));
      const giveUp = performance.now() + 10_000;
      while (window.__vellumrySaves.length === 0) {
        if (performance.now() > giveUp) throw new Error('The typed key never reached the save call.');
        await new Promise((done) => setTimeout(done, 1));
      }
      const saved = window.__vellumrySaves[0];
      await frame();
      await new Promise((done) => setTimeout(done, 30));
      await frame();
      return { delay: saved - window.__keyAt, counts: window.__vellumryRenders };
    });
    toSave.push(delay);
    const panels = PANELS.filter((name) => (counts[name] ?? 0) > 0);
    for (const name of panels) rendered.add(name);
    panelsPerKey.push(panels.length);
  }
  await page.close();
  return { toSave: median(toSave), panels: median(panelsPerKey), rendered: [...rendered] };
}

const row = (label, figure, base, target) =>
  console.log(
    `${label.padEnd(40)} ${figure.toFixed(1).padStart(8)} ms | baseline ${base.toFixed(1).padStart(7)} ms | ` +
      `ratio ${(figure / base).toFixed(2)}x (target <= ${target}x)`,
  );

const step = (text) => process.stderr.write(`${text}\n`);

await withBrowser(async (context, url) => {
  step('first list');
  const large = generatedNotebook({ count: NOTES });
  const listLarge = await firstList(context, url, large);
  // A stored notebook of nothing opens as the welcome notebook.
  const listWelcome = await firstList(context, url, null);
  step('switching');
  const switchLarge = await switching(context, url, large);
  const switchSmall = await switching(context, url, generatedNotebook({ count: 6 }));
  step('typing');
  // Room for the typed keys under the 500,000-byte limit of a note.
  const typeLarge = await typing(context, url, oneNoteOf(500_000 - 200));
  const typeSmall = await typing(context, url, oneNoteOf(1_000));
  const typePanels = await typing(context, url, large);

  console.log(`notes in the large notebook: ${NOTES}; medians of ${RUNS} runs`);
  row('first rendered list, 10,000 vs welcome', listLarge, listWelcome, 1.5);
  row('switch notes, 10,000 vs 6', switchLarge, switchSmall, 1.2);
  row('key to save call, 500 KB vs 1 KB note', typeLarge.toSave, typeSmall.toSave, 1.2);
  console.log(
    `panels rendered again per keystroke (10,000 notes): ${typePanels.panels} of ${PANELS.length} ` +
      `(${typePanels.rendered.join(', ') || 'none'}); key to save call ${typePanels.toSave.toFixed(1)} ms`,
  );
});
