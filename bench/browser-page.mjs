// What the page benchmarks share: the built page (desktop-dist, rebuilt when stale), a local
// server for it, headless Chromium with a fresh profile, and a fake bridge over a generated
// notebook.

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

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.ico': 'image/x-icon' };

/** Builds desktop-dist when it is missing or older than its sources; exits on a failed build. */
export function ensureBuilt() {
  const build = spawnSync(process.execPath, [join(notesDir, 'scripts', 'ensure-build.mjs')], { stdio: 'inherit' });
  if (build.status !== 0) process.exit(build.status ?? 1);
}

/** Notebooks offered by `offerNotebook`, by path on the server. */
const offered = new Map();
const offeredPaths = new Map();

/**
 * Keeps a notebook's JSON text on the benchmark server and answers the argument for
 * `installBridge` that fetches it: the page then receives the notebook as text, parsed when it
 * asks for it, as the native bridge answers. Handing the notebook over as an init-script
 * argument would make it script source that the browser reads before every page starts.
 */
export function offerNotebook(notebook) {
  let path = offeredPaths.get(notebook);
  if (path === undefined) {
    path = `/bench-notebook/${offered.size}.json`;
    offered.set(path, JSON.stringify(notebook));
    offeredPaths.set(notebook, path);
  }
  return { fetchFrom: path };
}

function serve(root) {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const notebook = offered.get(path);
    if (notebook !== undefined) return response.writeHead(200, { 'Content-Type': 'application/json' }).end(notebook);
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

/** Serves the built page and starts the browser; `run(context, url)` gets both, and both end after it. */
export async function withBrowser(run) {
  const { chromium } = createRequire(join(notesDir, 'package.json'))('playwright-core');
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
    return await run(context, url);
  } finally {
    await context?.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  }
}

/**
 * A generated notebook of `count` notes in 12 folders and 30 tags. Note i links to note
 * i + 1 and, with `extraLinks`, to one more note spread across the notebook.
 */
export function generatedNotebook({ count, extraLinks = false }) {
  const notes = [];
  const start = Date.now() - count * 1000;
  for (let i = 0; i < count; i += 1) {
    const extra = extraLinks ? ` and [[Note ${(i * 7919 + 13) % count}]]` : '';
    notes.push({
      id: `00000000-0000-4000-8000-${i.toString(16).padStart(12, '0')}`,
      editId: `e${i}`,
      title: `Note ${i}`,
      folder: `Folder ${i % 12}`,
      body: `## Note ${i}\n\nA short body with a [[Note ${(i + 1) % count}]] link${extra}, a task and a tag.\n\n- [ ] something to do\n\n#tag${i % 30}`,
      favorite: i % 13 === 0,
      createdAt: start + i * 1000,
      updatedAt: start + i * 1000,
      deletedAt: null,
    });
  }
  return { notes, settings: { selectedId: null } };
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export function runsFromArguments(fallback = 5) {
  const at = process.argv.indexOf('--runs');
  return at > 0 ? Math.max(1, Number(process.argv[at + 1]) || fallback) : fallback;
}

/**
 * Runs in the page before its scripts: a bridge whose `load` answers the given notebook, or
 * the one `offerNotebook` keeps, fetched and parsed on each load. A benchmark can watch saves and offer sticky notes through `window.__benchHooks`
 * ({ save(data), stickies }), set by an init script added before this one.
 */
export function installBridge(notebook) {
  const ok = (value) => Promise.resolve(value);
  const load = notebook?.fetchFrom
    ? () => fetch(notebook.fetchFrom).then((response) => response.json())
    : () => ok(notebook);
  const refuse = () => Promise.reject(new Error('not in this benchmark'));
  const never = () => () => undefined;
  const hooks = window.__benchHooks ?? {};
  Object.defineProperty(window, 'quorvale', {
    value: Object.freeze({
      load,
      save: (data) => {
        // Benchmarks time a change up to the moment it is handed to the bridge.
        (window.__vellumrySaves ??= []).push(performance.now());
        hooks.save?.(data);
        return ok(null);
      },
      folder: () => ok('/tmp/notebook'),
      revealFolder: () => ok(null),
      nativeTitleBar: true,
      chooseLocation: () => ok(null),
      moveNotebook: refuse,
      security: () => ok({ enabled: false, locked: false, cleanupPending: false, archivedFiles: 0 }),
      enableEncryption: refuse,
      unlock: refuse,
      lock: () => ok(null),
      changePassword: () => ok(null),
      cleanup: refuse,
      encryptedBackup: refuse,
      migrationArchive: () => ok(null),
      onLocked: never,
      windowControls: Object.freeze({
        minimize: () => ok(null),
        toggleMaximize: () => ok(null),
        close: () => ok(null),
        maximized: () => ok(false),
        onMaximized: never,
      }),
      ...(hooks.stickies ? { stickies: Object.freeze(hooks.stickies) } : {}),
    }),
  });
}

/**
 * Runs in the page before installBridge: a sticky-notes group that answers at once, saves
 * recorded in `window.__saveTimes`, and `window.__benchEmit(event, payload)` for the native
 * side's events, delivered to listeners in the order they subscribed.
 */
export function installStickyHooks() {
  const listeners = new Map();
  const listen = (event) => (callback) => {
    listeners.set(event, [...(listeners.get(event) ?? []), callback]);
    return () => undefined;
  };
  window.__saveTimes = [];
  window.__benchEmit = (event, payload) => (listeners.get(event) ?? []).forEach((callback) => callback(payload));
  /** A listener of the benchmark's own, called after the page's listeners of that event. */
  window.__benchListen = (event, callback) => listen(event)(callback);
  window.__benchHooks = {
    save: (data) => {
      window.__saveTimes.push(performance.now());
      window.__benchSaved?.(data);
    },
    stickies: {
      open: () => Promise.resolve(null),
      restore: () => Promise.resolve([]),
      send: () => Promise.resolve(null),
      forget: () => Promise.resolve(null),
      onRequest: listen('sticky:request'),
      onEdit: listen('sticky:edit'),
      onReveal: listen('sticky:reveal'),
    },
  };
}

/**
 * Builds the page if needed, starts the server and the browser, and calls `run` with an
 * `open(notebook)` that answers a loaded page. Everything is closed afterwards.
 */
export async function withBuiltPage(run) {
  ensureBuilt();
  return withBrowser((context, url) =>
    run(async (notebook) => {
      const page = await context.newPage();
      await page.addInitScript(installBridge, notebook);
      await page.goto(url);
      await page.locator('.view-switch').waitFor({ timeout: 120_000 });
      return page;
    }),
  );
}
