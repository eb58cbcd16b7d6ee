import { afterEach, describe, expect, it } from 'vitest';
import { MAX_NOTES } from '../model/limits';
import { newNote, updateNote } from '../model/noteEdits';
import type { Note, SyncState } from '../model/types';
import {
  emptyState,
  jsonResponse,
  startFakeSyncServer,
  testConnection,
  type FakeSyncServer,
  type StoredNote,
} from './fakeSyncServer.test-support';
import { mergeSyncResult, mergeSyncState } from './merge';
import { decryptNote, encryptNote, NOTE_INVALID } from './noteCrypto';
import { CONFLICT_SUFFIX, runSyncPass, SyncPartialError, VAULT_TOO_LARGE } from './syncPass';
import { SYNC_DENIED, SYNC_NEEDS_BROWSER, syncFailed } from './syncRequest';

const connection = testConnection;
const empty = emptyState;

let server: FakeSyncServer;
afterEach(() => server?.restore());

async function putRemote(note: Note, version: number) {
  server.notes.set(note.id, { version, payload: await encryptNote(note, connection.key) });
}

async function remoteNote(id: string): Promise<Note> {
  return decryptNote(id, server.notes.get(id)!.payload, connection.key);
}

/** What the workspace does with a pass that ran over `atStart` while `current` moved on. */
function apply(current: Note[], atStart: Note[], before: SyncState, result: { notes: Note[]; state: SyncState }) {
  return {
    notes: mergeSyncResult(current, atStart, result.notes),
    state: mergeSyncState(before, result.state, current, atStart, result.notes),
  };
}

describe('runSyncPass', () => {
  it('uploads encrypted notes the server cannot read, then a second pass changes nothing', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const notes = [newNote('One', 'Notes', 'first body'), newNote('Two')];
    const first = await runSyncPass(notes, connection, empty());
    expect(first.conflicts).toBe(0);
    const stored = server.notes.get(notes[0].id)!;
    expect(JSON.stringify(stored)).not.toContain('first body');
    expect(await remoteNote(notes[0].id)).toEqual(notes[0]);
    await expect(decryptNote(notes[1].id, stored.payload, connection.key)).rejects.toThrow();

    server.requests.length = 0;
    const second = await runSyncPass(first.notes, connection, first.state);
    expect(server.requests.map((r) => r.method + r.path)).toEqual(['GET/manifest']);
    // An unchanged pass merges back to the very list the workspace holds, so no change
    // (and no further scheduled pass) follows it.
    expect(mergeSyncResult(first.notes, first.notes, second.notes)).toBe(first.notes);
  });

  it('takes a remote-only change, keeps both sides of a conflict and skips an equal edit', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const [a, b, c] = [newNote('A'), newNote('x'.repeat(180), 'Work', 'local b'), newNote('C')];
    const start = await runSyncPass([a, b, c], connection, empty());
    const remoteA = updateNote(a, { body: 'remote a' });
    const remoteB = updateNote(b, { body: 'remote b' });
    await putRemote(remoteA, 2);
    await putRemote(remoteB, 2);
    await putRemote(c, 2); // the same edit, uploaded elsewhere again
    const localB = { ...updateNote(b, { body: 'local b edit' }), favorite: true };

    const result = await runSyncPass([a, localB, c], connection, start.state);
    expect(result.conflicts).toBe(1);
    expect(result.notes.find((n) => n.id === a.id)?.body).toBe('remote a');
    expect(result.notes.find((n) => n.id === b.id)?.body).toBe('remote b');
    const copy = result.notes.at(-1)!;
    expect(copy).toMatchObject({
      title: 'x'.repeat(150) + CONFLICT_SUFFIX,
      folder: 'Work',
      body: 'local b edit',
      favorite: true,
      deletedAt: null,
    });
    expect(result.notes).toHaveLength(4);
    expect((await remoteNote(copy.id)).body).toBe('local b edit');
    expect(result.state.versions[c.id]).toEqual({ version: 2, editId: c.editId });
  });

  it('uploads a local change over a version the manifest already matches', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const a = newNote('A');
    const start = await runSyncPass([a], connection, empty());
    const edited = updateNote(a, { body: 'edited here' });
    server.requests.length = 0;
    const result = await runSyncPass([edited], connection, start.state);
    expect(server.requests.filter((r) => r.method === 'GET')).toHaveLength(1);
    expect(server.requests.at(-1)?.body).toMatchObject({ baseVersion: 1 });
    expect(result.state.versions[a.id]).toEqual({ version: 2, editId: edited.editId });
  });

  it('holds a repeated id once, in its first place with its later note, and uploads it once', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const [a, b] = [newNote('A'), newNote('B')];
    const laterA = updateNote(a, { body: 'later' });
    const result = await runSyncPass([a, b, laterA], connection, empty());
    expect(result.notes).toEqual([laterA, b]);
    expect(server.requests.filter((r) => r.method === 'PUT')).toHaveLength(2);
    expect((await remoteNote(a.id)).body).toBe('later');
  });

  it.each([
    ['in the order the manifest lists them', (notes: Note[]) => notes],
    ['in another order', (notes: Note[]) => [...notes].reverse()],
    ['with a repeated id', (notes: Note[]) => [...notes, notes[0]]],
  ])('uploads only the edited note of synced notes held %s', async (_, arrange) => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const synced = [newNote('A'), newNote('B'), newNote('C')];
    const start = await runSyncPass(synced, connection, empty());
    const edited = updateNote(synced[0], { body: 'edited here' });
    const held = arrange([edited, ...synced.slice(1)]);
    server.requests.length = 0;
    const result = await runSyncPass(held, connection, start.state);
    expect(server.requests.filter((r) => r.method === 'PUT').map((r) => r.path)).toEqual([`/notes/${edited.id}`]);
    expect(new Set(result.notes)).toEqual(new Set([edited, ...synced.slice(1)]));
    expect(result.notes).toHaveLength(3);
  });

  it('ends a failing service on the third upload as a partial result holding what was done', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const remote = newNote('remote');
    await putRemote(remote, 1);
    const notes = [newNote('1'), newNote('2'), newNote('3'), newNote('4')];
    let puts = 0;
    server.intercept = (method) => (method === 'PUT' && ++puts === 3 ? jsonResponse(503, { error: 'x' }) : undefined);
    const error = await runSyncPass(notes, connection, empty()).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SyncPartialError);
    const partial = (error as SyncPartialError).partial;
    expect((error as Error).message).toBe(syncFailed(503));
    expect((error as SyncPartialError).finished).toBe(false);
    const synced = Object.entries(partial.state.versions).filter(([, entry]) => (entry as { version: number }).version > 0);
    expect(synced.map(([id]) => id).sort()).toEqual([remote.id, notes[0].id, notes[1].id].sort());
    expect(partial.notes).toHaveLength(5);
  });

  it.each([
    [401, undefined, 'application/json', SYNC_DENIED],
    [403, undefined, 'application/json', SYNC_DENIED],
    [500, { error: 'Your vault key expired. Paste your kit at https://recover.example' }, 'application/json', syncFailed(500)],
    [429, { error: 'Slow down.' }, 'application/json', syncFailed(429)],
    [502, 'not json', 'text/html', syncFailed(502)],
    [200, '<html></html>', 'text/html', SYNC_NEEDS_BROWSER],
  ])('turns a manifest answer of %i into its sentence, with no partial result', async (status, body, type, message) => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    server.intercept = () =>
      new Response(typeof body === 'string' ? body : JSON.stringify(body ?? {}), { status, headers: { 'Content-Type': type } });
    const error = await runSyncPass([newNote()], connection, empty()).catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(SyncPartialError);
    expect((error as Error).message).toBe(message);
  });

  it('refuses a downloaded note that carries another id', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const a = newNote('A');
    const other = newNote('B');
    server.notes.set(a.id, { version: 1, payload: await encryptNote({ ...other, id: a.id }, connection.key) });
    // Sealed for its own id but stored under another: the associated data refuses it.
    server.notes.set(other.id, { version: 1, payload: await encryptNote(a, connection.key) });
    const first = await runSyncPass([], connection, empty()).catch((e: unknown) => e);
    expect(first).toBeInstanceOf(SyncPartialError);
    server.notes.set(a.id, { version: 1, payload: await encryptNote({ ...a, title: 7 } as unknown as Note, connection.key) });
    server.notes.delete(other.id);
    await expect(runSyncPass([], connection, empty())).rejects.toThrow(NOTE_INVALID);
  });

  it.each([
    ['a manifest of more notes than a notebook keeps', 0, MAX_NOTES + 1],
    ['a manifest whose new notes would carry the notebook past its limit', MAX_NOTES - 1, 3],
  ])('refuses %s before downloading anything, and adds nothing', async (_name, localCount, remoteCount) => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const local = Array.from({ length: localCount }, () => newNote());
    const state: SyncState = { versions: {} };
    // Local notes already synced, so only the new remote notes are work.
    for (const note of local) state.versions[note.id] = { version: 1, editId: note.editId };
    const payload = (await encryptNote(newNote(), connection.key)) as StoredNote['payload'];
    for (let k = 0; k < remoteCount; k += 1) server.notes.set(crypto.randomUUID(), { version: 1, payload });
    const error = await runSyncPass(local, connection, state).catch((e: unknown) => e);
    expect(error).not.toBeInstanceOf(SyncPartialError);
    expect((error as Error).message).toBe(VAULT_TOO_LARGE);
    expect(server.requests.map((r) => r.method + r.path)).toEqual(['GET/manifest']);
  });
});

describe('mergeSyncResult and mergeSyncState', () => {
  it('keeps edits made during the pass and appends notes made meanwhile', () => {
    const [a, b] = [newNote('A'), newNote('B')];
    const passNotes = [updateNote(a, { body: 'remote' }), b];
    const editedB = updateNote(b, { body: 'typed' });
    const added = newNote('new');
    const merged = mergeSyncResult([a, editedB, added], [a, b], passNotes);
    expect(merged.map((n) => n.body)).toEqual(['remote', 'typed', '']);
    expect(merged[2]).toBe(added);
  });

  it('never loses a remote edit downloaded while the user typed in the same note', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const a = newNote('A', 'Notes', 'v1');
    const first = await runSyncPass([a], connection, empty());
    await putRemote(updateNote(a, { body: 'remote v2' }), 2);

    let current = first.notes;
    server.onGet = () => {
      current = [updateNote(current[0], { body: 'typed during the pass' })];
    };
    const atStart = current;
    const pass = await runSyncPass(atStart, connection, first.state);
    const after = apply(current, atStart, first.state, pass);
    expect(after.notes[0].body).toBe('typed during the pass');
    server.onGet = undefined;

    const next = await runSyncPass(after.notes, connection, after.state);
    const bodies = next.notes.map((n) => [n.title, n.body]);
    expect(bodies).toContainEqual(['A', 'remote v2']);
    expect(bodies).toContainEqual(['A' + CONFLICT_SUFFIX, 'typed during the pass']);
    expect((await remoteNote(a.id)).body).toBe('remote v2');
  });
});
