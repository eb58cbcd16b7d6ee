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
 * Runs in the page before its scripts: the shell's `window.__VELLUMRY__`, whose `vault_load`
 * answers the given notebook, or the one `offerNotebook` keeps, fetched and parsed on each
 * load. A benchmark can watch saves, offer sticky notes and deliver events through
 * `window.__benchHooks` ({ save(data, at), stickies, listen(event, callback) }), set by an
 * init script added before this one.
 */
export function installBridge(notebook) {
  const load = notebook?.fetchFrom ? () => fetch(notebook.fetchFrom).then((response) => response.json()) : () => notebook;
  const hooks = window.__benchHooks ?? {};
  // Benchmarks time a change up to the moment it is handed to the bridge.
  const saved = (data) => {
    const at = performance.now();
    (window.__vellumrySaves ??= []).push(at);
    hooks.save?.(data(), at);
    return null;
  };
  const answers = {
    vault_load: load,
    vault_save: ({ data }) => saved(() => data),
    vault_folder: () => '/tmp/notebook',
    vault_reveal: () => null,
    vault_choose_location: () => null,
    vault_security: () => ({ enabled: false, locked: false, cleanupPending: false, archivedFiles: 0 }),
    vault_lock: () => null,
    vault_password: () => null,
    vault_archive: () => null,
    window_minimize: () => null,
    window_toggle_maximize: () => null,
    window_close: () => null,
    window_maximized: () => false,
    ...(hooks.stickies ? { sticky_open: () => null, sticky_restore: () => [], sticky_send: () => null, sticky_forget: () => null } : {}),
  };
  const invoke = (cmd, args) =>
    Object.hasOwn(answers, cmd) ? Promise.resolve().then(() => answers[cmd](args ?? {})) : Promise.reject('not in this benchmark');
  Object.defineProperty(window, '__VELLUMRY__', {
    value: Object.freeze({
      invoke,
      invokeJson: (cmd, name, text) =>
        cmd === 'vault_save' ? Promise.resolve(saved(() => JSON.parse(text))) : invoke(cmd, { [name]: JSON.parse(text) }),
      event: Object.freeze({
        listen: (event, handler) => {
          hooks.listen?.(event, (payload) => handler({ event, id: 0, payload }));
          return Promise.resolve(() => Promise.resolve());
        },
      }),
    }),
  });
}

/**
 * Runs in the page before installBridge: sticky-note commands that answer at once, saves
 * recorded in `window.__saveTimes`, and `window.__benchEmit(event, payload)` for the native
 * side's events, delivered to listeners in the order they subscribed.
 */
export function installStickyHooks() {
  const listeners = new Map();
  const listen = (event, callback) => {
    listeners.set(event, [...(listeners.get(event) ?? []), callback]);
  };
  window.__saveTimes = [];
  window.__benchEmit = (event, payload) => (listeners.get(event) ?? []).forEach((callback) => callback(payload));
  /** A listener of the benchmark's own, called after the page's listeners of that event. */
  window.__benchListen = listen;
  window.__benchHooks = {
    save: (data, at) => {
      window.__saveTimes.push(at);
      window.__benchSaved?.(data);
    },
    stickies: true,
    listen,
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
