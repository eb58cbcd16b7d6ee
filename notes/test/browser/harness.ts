// Serves the built page (desktop-dist) on 127.0.0.1 and drives it in headless Chromium.

import { mkdtempSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type BrowserContext, type Page } from 'playwright-core';
import { installFakeBridge, type FakeOptions } from './fakeBridge';
import { installFakeShell } from './fakeShell';
import { installFakeSticky, type FakeStickyOptions } from './fakeSticky';

export const DIST = resolve(fileURLToPath(new URL('.', import.meta.url)), '../../../desktop-dist');

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.png': 'image/png',
  '.json': 'application/json',
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/** A static file server for one folder, answering only files inside it. */
export async function serveFolder(root: string): Promise<StaticServer> {
  const base = resolve(root);
  const server: Server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://127.0.0.1').pathname);
    const file = normalize(join(base, path === '/' ? 'index.html' : path));
    if (file !== base && !file.startsWith(base + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export interface Session {
  server: StaticServer;
  context: BrowserContext;
  close(): Promise<void>;
}

/** Starts the server and a browser with a fresh profile folder; `close` ends both. */
export async function startSession(): Promise<Session> {
  const server = await serveFolder(DIST);
  const profile = mkdtempSync(join(tmpdir(), 'vellumry-chromium-'));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(profile, {
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: CHROMIUM_ARGS,
      viewport: { width: 1480, height: 900 },
    });
  } catch (error) {
    await server.close();
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    server,
    context,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

export interface OpenOptions extends FakeOptions {
  /** Open the page as a sticky-note window with this fake sticky bridge instead. */
  sticky?: FakeStickyOptions;
  width?: number;
  height?: number;
  /** Install a controlled clock before the page's scripts run. */
  clock?: boolean;
  /** Have the page count its panels' renders in `window.__vellumryRenders`. */
  countRenders?: boolean;
}

/** Opens the built page in a new tab with the fake bridge in place. */
export async function openPage(session: Session, options: OpenOptions = {}): Promise<Page> {
  const page = await session.context.newPage();
  await page.setViewportSize({ width: options.width ?? 1480, height: options.height ?? 900 });
  const errors: string[] = [];
  errorsOf.set(page, errors);
  page.on('pageerror', (error) => errors.push(error.message));
  if (options.clock) await page.clock.install();
  if (options.countRenders) {
    await page.addInitScript(() => {
      window.__vellumryRenders = {};
    });
  }
  await page.addInitScript(installFakeShell);
  if (options.sticky) await page.addInitScript(installFakeSticky, options.sticky);
  else await page.addInitScript(installFakeBridge, options);
  // A sticky-note window opens the page at its own address.
  await page.goto(session.server.url + (options.sticky ? 'index.html?window=sticky' : 'index.html'));
  return page;
}

const errorsOf = new WeakMap<Page, string[]>();

/** Uncaught errors the page has thrown since it was opened. */
export function pageErrors(page: Page): string[] {
  return errorsOf.get(page) ?? [];
}
