#!/usr/bin/env node
// Front-end benchmark: with a notebook of 10,000 notes, the time from page load to the first
// rendered note list, the time to switch between two notes, and how many of the workspace's
// panels render again for one keystroke in the editor. Runs the built page
// (desktop-dist) in headless Chromium with a fake bridge; prints the medians of a few runs.
//
//   node bench/frontend-list.mjs [--runs N]

import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const notesDir = join(repo, 'notes');
const dist = join(repo, 'desktop-dist');
const NOTES = 10_000;
const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Math.max(1, Number(process.argv[runsArg + 1]) || 5) : 5;
const SWITCHES = 20;
const KEYSTROKES = 10;
const PANELS = ['Sidebar', 'NoteList', 'MainArea', 'Inspector', 'StatusBar'];

const build = spawnSync(process.execPath, [join(notesDir, 'scripts', 'ensure-build.mjs')], { stdio: 'inherit' });
if (build.status !== 0) process.exit(build.status ?? 1);

const { chromium } = createRequire(join(notesDir, 'package.json'))('playwright-core');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.ico': 'image/x-icon' };

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root + sep)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server)));
}

/** Runs in the page before its scripts: a bridge over a generated notebook, and the clock. */
function install(count) {
  // Asks the page to count its panels' renders.
  window.__vellumryRenders = {};
  const notes = [];
  const start = Date.now() - count * 1000;
  for (let i = 0; i < count; i += 1) {
    notes.push({
      id: `00000000-0000-4000-8000-${i.toString(16).padStart(12, '0')}`,
      editId: `e${i}`,
      title: `Note ${i}`,
      folder: `Folder ${i % 12}`,
      body: `## Note ${i}\n\nA short body with a [[Note ${(i + 1) % count}]] link, a task and a tag.\n\n- [ ] something to do\n\n#tag${i % 30}`,
      favorite: i % 13 === 0,
      createdAt: start + i * 1000,
      updatedAt: start + i * 1000,
      deletedAt: null,
    });
  }
  const ok = (value) => Promise.resolve(value);
  const never = () => () => undefined;
  Object.defineProperty(window, 'quorvale', {
    value: Object.freeze({
      load: () => ok({ notes, settings: { selectedId: null } }),
      save: () => ok(null),
      folder: () => ok('/tmp/notebook'),
      revealFolder: () => ok(null),
      nativeTitleBar: true,
      chooseLocation: () => ok(null),
      moveNotebook: () => Promise.reject(new Error('not here')),
      security: () => ok({ enabled: false, locked: false, cleanupPending: false, archivedFiles: 0 }),
      enableEncryption: () => Promise.reject(new Error('not here')),
      unlock: () => Promise.reject(new Error('not here')),
      lock: () => ok(null),
      changePassword: () => ok(null),
      cleanup: () => Promise.reject(new Error('not here')),
      encryptedBackup: () => Promise.reject(new Error('not here')),
      migrationArchive: () => ok(null),
      onLocked: never,
      windowControls: Object.freeze({
        minimize: () => ok(null),
        toggleMaximize: () => ok(null),
        close: () => ok(null),
        maximized: () => ok(false),
        onMaximized: never,
      }),
    }),
  });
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

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const server = await serve(resolve(dist));
const url = `http://127.0.0.1:${server.address().port}/index.html`;
const profile = mkdtempSync(join(tmpdir(), 'vellumry-bench-'));
let context;
try {
  context = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1480, height: 950 },
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const loads = [];
  const switches = [];
  const panelsPerKey = [];
  const rendered = new Set();
  for (let run = 0; run < RUNS; run += 1) {
    const page = await context.newPage();
    await page.addInitScript(install, NOTES);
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
} finally {
  await context?.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
