#!/usr/bin/env node
// Read-view benchmark, as the user sees it: in a notebook of 10,000 notes, a click on a note
// of 400 KB shown in the read view, timed until its first screenful is painted (floor: 1 s)
// and until its last block is painted (floor: 3 s), with the renderer's resident memory at
// its peak while opening against before the click (floor: 2x). Also the start-up bundle,
// with the diagram library expected in lazy chunks only. Runs the built page in headless
// Chromium; prints figures, floors and ratios; never fails on time.
//
//   node bench/read-view.mjs [--runs N]

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ensureBuilt, generatedNotebook, installBridge, median, offerNotebook, runsFromArguments, withBrowser } from './browser-page.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const RUNS = runsFromArguments(3);
const NOTES = 10_000;
const READABLE_FLOOR_MS = 1_000;
const FULL_FLOOR_MS = 3_000;
const MEMORY_FLOOR = 2;

/** About 400 KB of the Markdown notes hold: headings, lists, tasks, links, tags, callouts, tables, code. */
function largeNote() {
  const block = (i) =>
    `## Section ${i}\n\nSome *text* with a [[Note ${i}|link]], a #tag${i % 50} and **bold** words ` +
    `plus [a site](https://example.org/${i}).\n\n- [ ] task ${i}\n- [x] done ${i}\n- item\n\n` +
    `> [!tip] Hint ${i}\n> keep going\n\n| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n\`\`\`js\nconst x = ${i};\n\`\`\`\n\n`;
  let body = '';
  for (let i = 0; body.length < 400_000; i += 1) body += block(i);
  return `${body}## The last section\n\nThe end of the note.\n`;
}

/** 10,000 short notes, and the long one listed first (the latest edited), another note selected in Read. */
function notebook(body) {
  const generated = generatedNotebook({ count: NOTES });
  const long = { ...generated.notes[0], id: '00000000-0000-4000-8000-ffffffffffff', title: 'The long note', body, updatedAt: Date.now() };
  generated.notes.push(long);
  generated.settings = { selectedId: generated.notes[1].id, view: 'read', openIn: 'read' };
  return generated;
}

/** This benchmark's Chromium renderers, by process id. */
function rendererIds() {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(name)]);
    } catch {
      // The process ended meanwhile.
    }
  }
  const found = new Set();
  const visit = (pid) => {
    for (const child of children.get(pid) ?? []) {
      try {
        if (readFileSync(`/proc/${child}/cmdline`, 'utf8').includes('--type=renderer')) found.add(child);
      } catch {
        // The process ended meanwhile.
      }
      visit(child);
    }
  };
  visit(process.pid);
  return found;
}

/** Resident kilobytes of a process, 0 once it has ended. */
function resident(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

/** In the page: clicks the long note's card and answers when its first screen and its end were painted. */
async function openLong() {
  const painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(() => done(performance.now()), 0)));
  const card = [...document.querySelectorAll('.note-card')].find((element) => element.querySelector('h2')?.textContent === 'The long note');
  const scroller = document.querySelector('.document-scroll');
  const start = performance.now();
  card.click();
  let readable = 0;
  for (;;) {
    const at = await painted();
    const prose = document.querySelector('.document-content .prose');
    const title = document.querySelector('.document-title')?.value;
    if (!readable && title === 'The long note' && prose && prose.getBoundingClientRect().bottom > scroller.getBoundingClientRect().bottom) {
      readable = at - start;
    }
    if (readable && document.getElementById('the-last-section')) return { readable, full: at - start };
    if (at - start > 120_000) throw new Error('The long note never finished rendering.');
  }
}

async function measure(context, url, body) {
  const page = await context.newPage();
  await page.addInitScript(installBridge, offerNotebook(notebook(body)));
  await page.goto(url);
  await page.locator('.document-content .prose').waitFor({ timeout: 120_000 });
  // Settled: the notes are indexed and the first list is painted.
  await page.waitForTimeout(2_000);
  // The page's web process: the largest renderer, the one holding the 10,000 notes.
  const pid = [...rendererIds()].sort((a, b) => resident(b) - resident(a))[0];
  const before = resident(pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, resident(pid))), 50);
  try {
    const times = await page.evaluate(openLong);
    peak = Math.max(peak, resident(pid));
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    return { ...times, before, peak, rest: resident(pid) };
  } finally {
    clearInterval(sampler);
    await page.close();
  }
}

function bundleFigures() {
  const assets = join(repo, 'desktop-dist', 'assets');
  const html = readFileSync(join(repo, 'desktop-dist', 'index.html'), 'utf8');
  const entry = /assets\/(index-[^"]+\.js)/.exec(html)?.[1];
  const entryText = readFileSync(join(assets, entry), 'utf8');
  const lazy = readdirSync(assets).filter((name) => name.endsWith('.js') && name !== entry);
  const lazyBytes = lazy.reduce((sum, name) => sum + statSync(join(assets, name)).size, 0);
  return {
    entry,
    entryBytes: Buffer.byteLength(entryText),
    lazyChunks: lazy.length,
    lazyBytes,
    mermaidInEntry: /flowchart-v2|sequenceDiagram|mermaid\.initialize/.test(entryText),
  };
}

ensureBuilt();
const body = largeNote();
const runs = await withBrowser(async (context, url) => {
  const results = [];
  for (let run = 0; run < RUNS; run += 1) results.push(await measure(context, url, body));
  return results;
});

const row = (label, figure, floor, unit) =>
  console.log(
    `  ${label.padEnd(44)} ${figure.toFixed(unit === 'x' ? 2 : 0).padStart(8)} ${unit.padEnd(2)} | floor ${String(floor).padStart(5)} ${unit} | ratio ${(figure / floor).toFixed(2)}`,
  );
const readable = median(runs.map((run) => run.readable));
const full = median(runs.map((run) => run.full));
const growth = median(runs.map((run) => run.peak / run.before));
console.log(`read view, a ${Math.round(body.length / 1000)} KB note opened in a notebook of ${NOTES} notes (median of ${RUNS}):`);
row('click to first screen painted', readable, READABLE_FLOOR_MS, 'ms');
row('click to last block painted', full, FULL_FLOOR_MS, 'ms');
row('renderer memory, peak over before the click', growth, MEMORY_FLOOR, 'x');
const mb = (key) => Math.round(median(runs.map((run) => run[key])) / 1024);
console.log(`  page's renderer resident before ${mb('before')} MB, peak ${mb('peak')} MB, at rest after it ${mb('rest')} MB`);
const bundle = bundleFigures();
console.log(`start-up bundle ${bundle.entry}: ${(bundle.entryBytes / 1024).toFixed(1)} KiB`);
console.log(`lazy chunks: ${bundle.lazyChunks}, ${(bundle.lazyBytes / 1024).toFixed(1)} KiB in all`);
console.log(`diagram library in the start-up bundle: ${bundle.mermaidInEntry ? 'YES (should be lazy)' : 'no'}`);
