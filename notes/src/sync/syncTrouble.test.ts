// A pass over a vault that lost notes, refuses uploads, or holds notes this key cannot open:
// each note's trouble stops only that note, in our words, and nothing is refused for good.
import { afterEach, describe, expect, it } from 'vitest';
import { newNote, updateNote } from '../model/noteEdits';
import type { Note } from '../model/types';
import { emptyState, jsonResponse, secret, startFakeSyncServer, testConnection, type FakeSyncServer } from './fakeSyncServer.test-support';
import { decryptNote, encryptNote } from './noteCrypto';
import { CONFLICT_SUFFIX, KIT_KEY_REFUSED, runSyncPass, sealRefused, SyncPartialError, type SyncProgress } from './syncPass';
import { SYNC_CONFLICT } from './syncRequest';

const connection = testConnection;
const empty = emptyState;

let server: FakeSyncServer;
afterEach(() => server?.restore());

const remoteBody = async (id: string) => (await decryptNote(id, server.notes.get(id)!.payload, connection.key)).body;
const puts = () =>
  server.requests
    .filter((r) => r.method === 'PUT')
    .map((r) => [r.path.slice('/notes/'.length), (r.body as { baseVersion: number }).baseVersion]);
const failureOf = (run: Promise<unknown>) =>
  run.then(
    () => null,
    (e: unknown) => e as Error,
  );

/** Three notes synced to a fresh vault. */
async function syncedThree() {
  server = startFakeSyncServer(connection.token, connection.vaultId);
  const notes = [newNote('One'), newNote('Two'), newNote('Three')];
  const first = await runSyncPass(notes, connection, empty());
  server.requests.length = 0;
  return first;
}

describe('a vault that lost a note', () => {
  it('takes the note again as new, then later edits of it and of the others reach the server', async () => {
    const first = await syncedThree();
    const [one, two] = first.notes;
    server.notes.delete(two.id);

    const again = await runSyncPass(first.notes, connection, first.state);
    expect(puts()).toEqual([[two.id, 0]]);
    expect(server.notes.get(two.id)?.version).toBe(1);

    server.requests.length = 0;
    const edited = [updateNote(one, { body: 'edit one' }), updateNote(two, { body: 'edit two' }), first.notes[2]];
    const later = await runSyncPass(edited, connection, again.state);
    expect(later.conflicts).toBe(0);
    expect(puts()).toEqual([
      [one.id, 1],
      [two.id, 1],
    ]);
    expect([await remoteBody(one.id), await remoteBody(two.id)]).toEqual(['edit one', 'edit two']);
  });
});

describe('a refused upload', () => {
  // What the server holds when it refuses: nothing, another device's text, our own upload
  // whose answer was lost.
  it.each([
    ['holds no such note', 'none', 0, 'edit'],
    ['holds another device’s text', 'other', 1, 'remote'],
    ['holds this device’s own upload', 'own', 0, 'edit'],
  ] as const)('is combined once when the server %s', async (_name, holds, copies, kept) => {
    const first = await syncedThree();
    const note = first.notes[0];
    const edited = updateNote(note, { body: 'edit' });
    if (holds !== 'none') {
      const stored = holds === 'own' ? edited : updateNote(note, { body: 'remote' });
      server.notes.set(note.id, { version: 2, payload: await encryptNote(stored, connection.key) });
    }
    // The manifest still shows the version this device knows, as a lagging server's would;
    // a server that holds none refuses the first upload and has lost the note by then.
    let refused = false;
    server.intercept = (method, path) => {
      if (method === 'GET' && path === '/manifest') return jsonResponse(200, { notes: first.notes.map((n) => ({ id: n.id, version: 1 })) });
      if (holds !== 'none' || method !== 'PUT' || refused) return undefined;
      refused = true;
      server.notes.delete(note.id);
      return jsonResponse(409, { error: 'Stale.' });
    };
    const notes = [edited, ...first.notes.slice(1)];
    const pass = await runSyncPass(notes, connection, first.state);
    expect(pass.conflicts).toBe(copies);
    expect(pass.notes.find((n) => n.id === note.id)?.body).toBe(kept);
    expect(await remoteBody(note.id)).toBe(kept);
    if (copies) {
      const copy = pass.notes.find((n) => n.title === 'One' + CONFLICT_SUFFIX)!;
      expect(await remoteBody(copy.id)).toBe('edit');
    }
    // Settled: the next pass sends nothing.
    server.intercept = undefined;
    server.requests.length = 0;
    await runSyncPass(pass.notes, connection, pass.state);
    expect(puts()).toEqual([]);
  });

  it('that is refused again stops only its note, and every other edit reaches the server', async () => {
    const first = await syncedThree();
    const [one, two, three] = first.notes;
    server.intercept = (method, path) =>
      method === 'PUT' && path === `/notes/${two.id}` ? jsonResponse(409, { error: 'Stale.' }) : undefined;
    const notes = [updateNote(one, { body: 'a' }), updateNote(two, { body: 'b' }), updateNote(three, { body: 'c' })];
    const error = (await failureOf(runSyncPass(notes, connection, first.state))) as SyncPartialError;
    expect(error).toBeInstanceOf(SyncPartialError);
    expect(error.message).toBe(SYNC_CONFLICT);
    expect([await remoteBody(one.id), await remoteBody(three.id)]).toEqual(['a', 'c']);
    expect(puts().filter(([id]) => id === two.id).length).toBeLessThanOrEqual(2);
    expect(error.partial.state.versions[three.id]).toMatchObject({ version: 2, editId: notes[2].editId });
  });
});

describe('an upload stored whose answer was lost', () => {
  it.each([
    ['left as it was', (note: Note) => note],
    ['edited again since', (note: Note) => updateNote(note, { body: 'later edit' })],
  ])('is recognised as this device’s own when the note is %s', async (_name, edit) => {
    const first = await syncedThree();
    const note = updateNote(first.notes[0], { body: 'sent' });
    // The server stores the upload, and its answer never arrives.
    server.intercept = (method, _path, body) => {
      if (method !== 'PUT') return undefined;
      server.notes.set(note.id, { version: 2, payload: (body as { payload: never }).payload });
      throw new TypeError('Load failed');
    };
    const lost = (await failureOf(runSyncPass([note, ...first.notes.slice(1)], connection, first.state))) as SyncPartialError;
    expect(lost).toBeInstanceOf(SyncPartialError);
    server.intercept = undefined;

    const now = edit(note);
    const pass = await runSyncPass([now, ...first.notes.slice(1)], connection, lost.partial.state);
    expect(pass.conflicts).toBe(0);
    expect(pass.notes[0]).toBe(now);
    expect(await remoteBody(note.id)).toBe(now.body);
  });
});

describe('notes this vault key cannot open', () => {
  const otherKey = secret(9);
  const sealings: [string, (note: Note) => Promise<{ iv: string; ciphertext: string }>][] = [
    ['sealed with another key', (note) => encryptNote(note, otherKey)],
    ['sealed for another note', (note) => encryptNote({ ...note, id: crypto.randomUUID() }, connection.key).then((p) => p)],
    ['with an empty iv', async (note) => ({ ...(await encryptNote(note, connection.key)), iv: '' })],
    ['with an empty ciphertext', async (note) => ({ ...(await encryptNote(note, connection.key)), ciphertext: '' })],
  ];

  it.each(sealings)('name the note %s in our words, and the other notes still sync', async (_name, seal) => {
    const first = await syncedThree();
    const [one, two] = first.notes;
    const remoteOne = updateNote(one, { body: 'from elsewhere' });
    server.notes.set(one.id, { version: 2, payload: await seal(remoteOne) });
    const notes = [one, updateNote(two, { body: 'edited here' }), first.notes[2]];
    const error = (await failureOf(runSyncPass(notes, connection, first.state))) as SyncPartialError;
    expect(error).toBeInstanceOf(SyncPartialError);
    expect(error.message).toBe(sealRefused(one.id, 'One'));
    // Every other note went through, so a connect with this pass still connects.
    expect(error.finished).toBe(true);
    expect(error.message).toContain('“One”');
    expect(error.message).not.toMatch(/operation/i);
    expect(await remoteBody(two.id)).toBe('edited here');
    // The unreadable copy is neither taken nor overwritten.
    expect(error.partial.notes[0]).toBe(one);
    expect(puts().map(([id]) => id)).toEqual([two.id]);
  });

  it('names a note this device does not have by its id', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const good = newNote('Good');
    const bad = newNote('Bad');
    server.notes.set(good.id, { version: 1, payload: await encryptNote(good, connection.key) });
    server.notes.set(bad.id, { version: 1, payload: await encryptNote(bad, otherKey) });
    const error = (await failureOf(runSyncPass([], connection, empty()))) as SyncPartialError;
    expect(error.message).toBe(sealRefused(bad.id, null));
    expect(error.message).toContain(bad.id.slice(0, 8));
    expect(error.partial.notes).toEqual([good]);
  });

  it('refuse a kit whose key opens none of the vault’s notes, and send nothing with it', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    for (const title of ['A', 'B', 'C', 'D']) {
      const note = newNote(title);
      server.notes.set(note.id, { version: 1, payload: await encryptNote(note, otherKey) });
    }
    const error = await failureOf(runSyncPass([newNote('Local')], connection, empty()));
    expect(error).not.toBeInstanceOf(SyncPartialError);
    expect(error?.message).toBe(KIT_KEY_REFUSED);
    expect(puts()).toEqual([]);
    expect(server.requests.filter((r) => r.method === 'GET')).toHaveLength(1 + 3);
  });
});

describe('progress', () => {
  it('says what the pass is doing, step by step', async () => {
    const first = await syncedThree();
    const remote = newNote('Remote');
    server.notes.set(remote.id, { version: 1, payload: await encryptNote(remote, connection.key) });
    const steps: SyncProgress[] = [];
    const notes = [updateNote(first.notes[0], { body: 'x' }), ...first.notes.slice(1)];
    await runSyncPass(notes, connection, first.state, undefined, undefined, (step) => steps.push(step));
    expect(steps).toEqual([
      { step: 'checking', done: 0, total: 0 },
      { step: 'downloading', done: 0, total: 1 },
      { step: 'downloading', done: 1, total: 1 },
      { step: 'uploading', done: 0, total: 1 },
      { step: 'uploading', done: 1, total: 1 },
    ]);
  });
});
