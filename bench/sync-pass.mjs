#!/usr/bin/env node
// Sync client benchmark: the page's sync modules (loaded through Vite's module loader) in
// Node against a loopback sync service.
//   (a) a pass over 10,000 synced notes with nothing changed, against fetching and parsing
//       the manifest alone (target: within 3x: per note only map look-ups);
//   (b) a first upload of 2,000 notes of 4 KB, against the same 2,000 sequential PUTs with
//       payloads encrypted beforehand (target: within 1.3x);
//   (c) merging 10,000 notes with 100 edited during the pass, against building a map of
//       10,000 ids (target: within 5x).
// Prints figures; never fails on time.
//
//   node bench/sync-pass.mjs [--runs N]

import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

import { median, runsFromArguments } from './browser-page.mjs';

const RUNS = runsFromArguments(5);
const notesDir = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'notes');
const require = createRequire(join(notesDir, 'package.json'));
const { createServer: createVite } = await import(require.resolve('vite'));
const vite = await createVite({ root: notesDir, logLevel: 'error', server: { middlewareMode: true, hmr: false, ws: false } });
const sync = await vite.ssrLoadModule('/src/sync/index.ts');
const { newNote, updateNote } = await vite.ssrLoadModule('/src/model/noteEdits.ts');

const token = Buffer.alloc(32, 1).toString('base64url');
const key = Buffer.alloc(32, 2).toString('base64url');
const vaults = new Map(); // vault id -> Map(note id -> { version, payload })
const manifests = new Map(); // vault id -> manifest text, rebuilt after a write

const server = createServer((request, response) => {
  let text = '';
  request.on('data', (piece) => (text += piece));
  request.on('end', () => {
    const [, vaultId, rest] = /^\/api\/sync\/vaults\/([^/]+)(.*)$/.exec(request.url) ?? [];
    const store = vaults.get(vaultId) ?? new Map();
    vaults.set(vaultId, store);
    const send = (body) => {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(body);
    };
    if (rest === '/manifest') {
      let manifest = manifests.get(vaultId);
      if (!manifest) {
        manifest = JSON.stringify({ notes: [...store].map(([id, n]) => ({ id, version: n.version })) });
        manifests.set(vaultId, manifest);
      }
      return send(manifest);
    }
    const id = rest.slice('/notes/'.length);
    if (request.method === 'PUT') {
      const { payload } = JSON.parse(text);
      const version = (store.get(id)?.version ?? 0) + 1;
      store.set(id, { version, payload });
      manifests.delete(vaultId);
      return send(JSON.stringify({ version }));
    }
    send(JSON.stringify(store.get(id)));
  });
});
await new Promise((done) => server.listen(0, '127.0.0.1', done));
const endpoint = `http://127.0.0.1:${server.address().port}`;
const connection = (vaultId) => ({ endpoint, token, vaultId, key });
let fresh = 0;
const freshVault = () => `00000000-0000-4000-8000-${String(++fresh).padStart(12, '0')}`;

async function timeAsync(run) {
  const start = performance.now();
  await run();
  return performance.now() - start;
}

async function compare(subject, floor) {
  await subject();
  await floor();
  const a = [];
  const b = [];
  for (let i = 0; i < RUNS; i += 1) {
    a.push(await timeAsync(subject));
    b.push(await timeAsync(floor));
  }
  return { subject: median(a), floor: median(b) };
}

function report(name, { subject, floor }, target) {
  const ratio = subject / floor;
  console.log(
    `${name}: ${subject.toFixed(1)} ms against ${floor.toFixed(1)} ms, ${ratio.toFixed(2)}x (target ≤ ${target}x) ${ratio <= target ? 'met' : 'NOT met'}`,
  );
}

const headers = { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` };

// (a) Steady pass.
{
  const vaultId = freshVault();
  const notes = Array.from({ length: 10_000 }, (_, i) => newNote(`Note ${i}`, 'Notes', 'x'.repeat(200)));
  const first = await sync.runSyncPass(notes, connection(vaultId), { versions: {} });
  const url = `${endpoint}/api/sync/vaults/${vaultId}/manifest`;
  report(
    'steady pass, 10,000 synced notes',
    await compare(
      () => sync.runSyncPass(first.notes, connection(vaultId), first.state),
      async () => JSON.parse(await (await fetch(url, { headers })).text()),
    ),
    3,
  );
}

// (b) First upload.
{
  const notes = Array.from({ length: 2_000 }, (_, i) => newNote(`Note ${i}`, 'Notes', 'y'.repeat(4096)));
  const sealed = await Promise.all(notes.map((note) => sync.encryptNote(note, key)));
  report(
    'first upload, 2,000 notes of 4 KB',
    await compare(
      () => sync.runSyncPass(notes, connection(freshVault()), { versions: {} }),
      async () => {
        const vaultId = freshVault();
        for (let i = 0; i < notes.length; i += 1) {
          const answer = await fetch(`${endpoint}/api/sync/vaults/${vaultId}/notes/${notes[i].id}`, {
            method: 'PUT',
            headers,
            body: JSON.stringify({ baseVersion: 0, payload: sealed[i] }),
          });
          await answer.json();
        }
      },
    ),
    1.3,
  );
}

// (c) Merge.
{
  const atStart = Array.from({ length: 10_000 }, (_, i) => newNote(`Note ${i}`));
  const result = atStart.map((note) => ({ ...note }));
  const current = atStart.map((note, i) => (i % 100 === 0 ? updateNote(note, { body: 'edited' }) : note));
  report(
    'merge, 10,000 notes with 100 edited',
    await compare(
      async () => sync.mergeSyncResult(current, atStart, result),
      async () => new Map(current.map((note) => [note.id, note])),
    ),
    5,
  );
}

server.close();
await vite.close();
