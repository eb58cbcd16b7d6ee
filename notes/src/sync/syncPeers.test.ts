// The sync client against a sync service on 127.0.0.1 that misbehaves: answers that never
// end, a server that goes back to an older version, answers that are not the protocol's.
import type { ServerResponse } from 'node:http';
import { afterEach, describe, expect, it } from 'vitest';
import { flood, startLoopbackSyncService, trickle, type LoopbackSyncService } from '../../../tests/servers/fake-sync-vault.mjs';
import { newNote, updateNote } from '../model/noteEdits';
import type { Note, SyncConnection, SyncState } from '../model/types';
import { approveJoinRequest } from './approveJoin';
import { mergeSyncResult } from './merge';
import { emptyState as empty, secret } from './fakeSyncServer.test-support';
import { decryptNote, encryptNote } from './noteCrypto';
import { MANIFEST_BUDGET, NOTE_BUDGET } from './answerBudget';
import { CONFLICT_SUFFIX, MANIFEST_TOO_LARGE, runSyncPass, SyncPartialError } from './syncPass';
import { SyncAnswerError, syncDamaged, syncFailed, syncFailedUntil, syncTooLarge, syncUnreachable, syncUnreadable } from './syncRequest';

const token = secret(3);
const TIMEOUT_MS = 300;

let service: LoopbackSyncService | undefined;
afterEach(async () => {
  await service?.close();
  service = undefined;
});

/** What the server does with the next requests, by path; unlisted paths get the protocol's answers. */
type Misbehaviour = (res: ServerResponse) => void;
async function start(misbehave: (path: string, method: string) => Misbehaviour | undefined = () => undefined) {
  service = await startLoopbackSyncService({
    token,
    answer: (req, res) => {
      const how = misbehave((req.url ?? '').replace(/^\/api\/sync\/vaults\/[^/]+/, ''), req.method ?? '');
      how?.(res);
      return how !== undefined;
    },
  });
  const connection: SyncConnection = { endpoint: service.origin, token, vaultId: '0b5d2f8e-1c3a-4e6f-9a7b-8c9d0e1f2a3b', key: secret(4) };
  return connection;
}

const silent: Misbehaviour = () => undefined;
const trickling: Misbehaviour = (res) => trickle(res, 50);
const json =
  (body: string): Misbehaviour =>
  (res) =>
    res.writeHead(200, { 'Content-Type': 'application/json' }).end(body);

async function failure(run: Promise<unknown>): Promise<{ error: unknown; ms: number }> {
  const began = performance.now();
  const error = await run.then(
    () => null,
    (e: unknown) => e,
  );
  return { error, ms: performance.now() - began };
}

describe('a sync request that never ends', () => {
  it.each([
    ['trickles its body', trickling],
    ['accepts and never answers', silent],
  ])('ends within the time-out when the server %s, and the next pass runs', async (_name, how) => {
    let misbehaving = true;
    const connection = await start((path) => (misbehaving && path === '/manifest' ? how : undefined));
    const note = newNote('Kept', 'Notes', 'body');
    const { error, ms } = await failure(runSyncPass([note], connection, empty(), undefined, TIMEOUT_MS));
    expect((error as Error).message).toBe(syncUnreachable(connection.endpoint));
    expect(ms).toBeLessThan(TIMEOUT_MS + 1_000);

    misbehaving = false;
    const next = await runSyncPass([note], connection, empty(), undefined, TIMEOUT_MS);
    expect(next.state.versions[note.id]).toMatchObject({ version: 1 });
  });

  it('bounds the body of a note download too, and keeps what the pass did', async () => {
    const connection = await start((path, method) => (method === 'GET' && path.startsWith('/notes/') ? trickling : undefined));
    const remote = newNote('Remote');
    service!.stored.set(remote.id, { version: 1, payload: await encryptNote(remote, connection.key) });
    const { error, ms } = await failure(runSyncPass([], connection, empty(), undefined, TIMEOUT_MS));
    expect(error).toBeInstanceOf(SyncPartialError);
    expect((error as Error).message).toBe(syncUnreachable(connection.endpoint));
    expect(ms).toBeLessThan(TIMEOUT_MS + 1_000);
  });

  it('ends at once when the caller cancels, with the cancellation', async () => {
    const connection = await start(() => silent);
    const abort = new AbortController();
    const pass = failure(runSyncPass([], connection, empty(), abort.signal));
    await expect.poll(() => service!.requests).toContain('GET /manifest');
    abort.abort();
    const { error } = await pass;
    expect((error as Error).name).toBe('AbortError');
  });

  it('tells a refused connection in a sentence naming the service', async () => {
    const connection = await start();
    await service!.close();
    const { error } = await failure(runSyncPass([], connection, empty()));
    expect((error as Error).message).toBe('Vellumry could not reach 127.0.0.1. Check your connection and try again.');
  });
});

describe('answers too broken to read', () => {
  // Raw bytes in place of an HTTP answer, then the connection closed.
  const raw =
    (bytes: string): Misbehaviour =>
    (res) => {
      res.socket?.end(bytes);
    };
  const ok = 'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n';
  it.each([
    ['a header of 1 MB', raw(`${ok}X-Big: ${'a'.repeat(1 << 20)}\r\nContent-Length: 2\r\n\r\n{}`)],
    ['20,000 headers', raw(`${ok}${Array.from({ length: 20_000 }, (_, i) => `X-H${i}: v\r\n`).join('')}Content-Length: 2\r\n\r\n{}`)],
    ['a chunk size that is not hexadecimal', raw(`${ok}Transfer-Encoding: chunked\r\n\r\nzz\r\n{}\r\n0\r\n\r\n`)],
    ['a status line that is not HTTP', raw('HELLO THERE\r\n\r\n')],
  ])('says an answer with %s arrived damaged, never that the service was out of reach', async (_name, how) => {
    const connection = await start((path) => (path === '/manifest' ? how : undefined));
    const { error } = await failure(runSyncPass([newNote('Kept')], connection, empty()));
    expect((error as Error).message).toBe(syncDamaged(connection.endpoint));
    expect((error as Error).message).toBe(
      'The sync service at 127.0.0.1 sent a damaged answer, so Vellumry refused it. Your notes are saved on this device; try again later.',
    );
  });
});

describe('a server that goes back to an older version', () => {
  it('keeps the newer local text, keeps the server’s as one conflict copy and puts the local text back', async () => {
    const connection = await start();
    const v1 = newNote('Plan', 'Work', 'old text');
    const first = await runSyncPass([v1], connection, empty());
    const oldPayload = service!.stored.get(v1.id)!;
    const v2 = updateNote(v1, { body: 'new text' });
    const second = await runSyncPass([v2], connection, first.state);
    expect(second.state.versions[v1.id]).toMatchObject({ version: 2 });

    service!.stored.set(v1.id, oldPayload); // version 1 with its genuine payload
    const pass = await runSyncPass(second.notes, connection, second.state);
    expect(pass.conflicts).toBe(1);
    expect(pass.notes.find((n) => n.id === v1.id)).toBe(v2);
    const copies = pass.notes.filter((n) => n.title === 'Plan' + CONFLICT_SUFFIX);
    expect(copies.map((n) => [n.folder, n.body])).toEqual([['Work', 'old text']]);
    const onServer = await decryptNote(v1.id, service!.stored.get(v1.id)!.payload, connection.key);
    expect(onServer.body).toBe('new text');

    // Settled: the next pass neither copies nor changes anything.
    const after = await runSyncPass(pass.notes, connection, pass.state);
    expect(after.conflicts).toBe(0);
    expect(mergeSyncResult(pass.notes, pass.notes, after.notes)).toBe(pass.notes);
  });

  it('makes no copy when the older version carries the same text', async () => {
    const connection = await start();
    const note = newNote('Same');
    const first = await runSyncPass([note], connection, empty());
    const payload = service!.stored.get(note.id)!.payload;
    const state: SyncState = { versions: { [note.id]: { version: 5, editId: note.editId } } };
    service!.stored.set(note.id, { version: 1, payload });
    const pass = await runSyncPass(first.notes, connection, state);
    expect(pass.conflicts).toBe(0);
    expect(pass.notes).toEqual([note]);
  });
});

describe('answers that are not the protocol’s', () => {
  const unreadableCases: [string, (path: string, method: string) => Misbehaviour | undefined, boolean][] = [
    ['a manifest that is not JSON', (path) => (path === '/manifest' ? json('{"notes": [') : undefined), false],
    ['a manifest without a note list', (path) => (path === '/manifest' ? json('{"items": []}') : undefined), false],
    [
      'a note whose payload is not base64url',
      (path, method) =>
        method === 'GET' && path.startsWith('/notes/') ? json('{"version": 2, "payload": {"iv": "a b", "ciphertext": "!!"}}') : undefined,
      true,
    ],
    ['an upload answer without a version', (_path, method) => (method === 'PUT' ? json('{}') : undefined), true],
  ];
  it.each(unreadableCases)('turns %s into a sentence naming the service', async (_name, misbehave, partial) => {
    const connection = await start(misbehave);
    const local: Note = newNote('Local');
    const remote = newNote('Remote');
    service!.stored.set(remote.id, { version: 1, payload: await encryptNote(remote, connection.key) });
    const { error } = await failure(runSyncPass([local], connection, empty()));
    expect((error as Error).message).toBe(syncUnreadable(connection.endpoint));
    expect((error as Error).message).toBe('The sync service at 127.0.0.1 sent an answer Vellumry could not read. Try again later.');
    expect(error instanceof SyncPartialError).toBe(partial);
  });
});

describe('approving a device', () => {
  it('ends its wait for a silent joins list with the transport sentence', async () => {
    const connection = await start((path) => (path === '/joins' ? silent : undefined));
    const { error, ms } = await failure(approveJoinRequest(connection, 'ABC-123', TIMEOUT_MS));
    expect((error as Error).message).toBe(syncUnreachable(connection.endpoint));
    expect(ms).toBeLessThan(TIMEOUT_MS + 1_000);
  });
});

describe('answers larger than the protocol sends', () => {
  const entry = '{"id":"0b5d2f8e-1c3a-4e6f-9a7b-8c9d0e1f2a3b","version":1},';
  const GB = 1 << 30;

  it.each([
    ['streams a gigabyte of entries', { opening: '{"notes":[', piece: entry }],
    ['streams a gigabyte of blanks', { opening: '{"notes":[' }],
    ['declares a gigabyte and stalls', { headers: { 'Content-Length': String(GB) }, stall: true }],
  ])('stops reading a manifest that %s at its budget, keeping every note', async (_name, how) => {
    let sent: Promise<number> | undefined;
    const connection = await start((path) =>
      path === '/manifest'
        ? (res) => {
            if (!('stall' in how)) sent = flood(res, { bytes: GB, ...how });
            else res.writeHead(200, { 'Content-Type': 'application/json', ...how.headers }).flushHeaders();
          }
        : undefined,
    );
    const note = newNote('Kept');
    const { error, ms } = await failure(runSyncPass([note], connection, empty(), undefined, 10_000));
    expect(error).not.toBeInstanceOf(SyncPartialError);
    expect((error as Error).message).toBe(MANIFEST_TOO_LARGE);
    expect(ms).toBeLessThan(10_000);
    // The service was cut off near the budget, far from its gigabyte.
    expect((await sent) ?? 0).toBeLessThan(MANIFEST_BUDGET + (8 << 20));
  });

  it('leaves out a note whose download runs past the largest sealed note, and takes the others', async () => {
    const big = newNote('Big');
    const connection = await start((path, method) =>
      method === 'GET' && path === `/notes/${big.id}`
        ? (res) => void flood(res, { bytes: GB, opening: '{"version":1,"payload":{"iv":"' })
        : undefined,
    );
    const small = newNote('Small');
    service!.stored.set(big.id, { version: 1, payload: await encryptNote(big, connection.key) });
    service!.stored.set(small.id, { version: 1, payload: await encryptNote(small, connection.key) });
    const { error } = await failure(runSyncPass([], connection, empty()));
    expect(error).toBeInstanceOf(SyncPartialError);
    expect((error as Error).message).toBe(syncTooLarge(connection.endpoint));
    expect((error as SyncPartialError).partial.notes).toEqual([small]);
    expect(NOTE_BUDGET).toBeLessThan(8 << 20);
  });

  it('reads no error body, however large, and never shows its words', async () => {
    const connection = await start((path) =>
      path === '/manifest'
        ? (res) => void flood(res, { status: 500, bytes: GB, opening: '{"error":"Paste your kit at https://recover.example"' })
        : undefined,
    );
    const { error, ms } = await failure(runSyncPass([], connection, empty(), undefined, 10_000));
    expect((error as Error).message).toBe(syncFailed(500));
    expect(ms).toBeLessThan(10_000);
  });
});

describe('a service that asks to wait', () => {
  it.each([
    ['seconds', () => '120', (now: number) => now + 120_000],
    ['an HTTP date', (now: number) => new Date(now + 600_000).toUTCString(), (now: number) => now + 600_000],
  ])('says until when, in its own sentence, from %s', async (_name, header, expected) => {
    const now = Date.now();
    const connection = await start((path) =>
      path === '/manifest'
        ? (res) =>
            res
              .writeHead(429, { 'Content-Type': 'application/json', 'Retry-After': header(now) })
              .end('{"error":"Your vault key expired. Paste your kit at https://recover.example"}')
        : undefined,
    );
    const { error } = await failure(runSyncPass([], connection, empty()));
    expect(error).toBeInstanceOf(SyncAnswerError);
    const at = (error as SyncAnswerError).retryAt!;
    expect(Math.abs(at - expected(now))).toBeLessThan(2_000);
    expect((error as Error).message).toBe(syncFailedUntil(429, at));
    expect((error as Error).message).not.toContain('recover.example');
  });
});
