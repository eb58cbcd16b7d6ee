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

describe('a manifest that repeats ids', () => {
  const manifestOf = (entries: { id: string; version: number }[]) => () =>
    (server.intercept = (method, path) => (method === 'GET' && path === '/manifest' ? jsonResponse(200, { notes: entries }) : undefined));

  it.each([
    ['a note new here, listed 3,001 times', 3_001, false],
    ['a note this device holds at an older version, listed 3,001 times', 3_001, true],
  ])('downloads %s once', async (_name, times, held) => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const note = newNote('Listed', 'Notes', 'v1');
    const start = held ? await runSyncPass([note], connection, empty()) : { notes: [], state: empty() };
    const remote = updateNote(note, { body: 'v2' });
    await putRemote(remote, 2);
    manifestOf(Array.from({ length: times }, () => ({ id: note.id, version: 2 })))();
    server.requests.length = 0;
    const pass = await runSyncPass(start.notes, connection, start.state);
    expect(server.requests.filter((r) => r.path === `/notes/${note.id}`).map((r) => r.method)).toEqual(['GET']);
    expect(pass.notes).toEqual([remote]);
    expect(pass.conflicts).toBe(0);
  });

  it('takes the first entry of an id: a later one with another version changes nothing', async () => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const note = newNote('Steady');
    const start = await runSyncPass([note], connection, empty());
    manifestOf([
      { id: note.id, version: 1 },
      { id: note.id, version: 7 },
      { id: note.id, version: 1 },
    ])();
    server.requests.length = 0;
    const pass = await runSyncPass(start.notes, connection, start.state);
    expect(server.requests.map((r) => r.method + r.path)).toEqual(['GET/manifest']);
    expect(mergeSyncResult(start.notes, start.notes, pass.notes)).toBe(start.notes);
  });
});

describe('conflict copies of a text already kept', () => {
  /** A note synced at version 10, and another device's version 9 of it with another text. */
  async function syncedAtTen(v9Body: string) {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const v10 = newNote('Plan', 'Work', 'the newer text');
    const v9 = { ...updateNote(v10, { body: v9Body }), editId: 'e9-from-another-device' };
    const state: SyncState = { versions: { [v10.id]: { version: 10, editId: v10.editId } } };
    const payloads = {
      10: await encryptNote(v10, connection.key),
      9: await encryptNote(v9, connection.key),
    };
    return { v10, state, payloads };
  }

  it('a server that flips between version 10 and an older 9 leaves one copy after 8 passes, and uploads only to put the newer text back', async () => {
    const { v10, state, payloads } = await syncedAtTen('the older text');
    let listed: 9 | 10 = 9;
    let flips = 0;
    // The note's entry alternates at every pass; its upload is taken and answered, but the
    // next manifest goes on flipping as if it never happened. Other notes are kept as sent.
    server.intercept = (method, path, body) => {
      if (method === 'GET' && path === '/manifest') {
        listed = flips++ % 2 === 0 ? 9 : 10;
        const others = [...server.notes].map(([id, note]) => ({ id, version: note.version }));
        return jsonResponse(200, { notes: [{ id: v10.id, version: listed }, ...others] });
      }
      if (method === 'GET' && path === `/notes/${v10.id}`) return jsonResponse(200, { version: listed, payload: payloads[listed] });
      if (method === 'PUT' && path === `/notes/${v10.id}`)
        return jsonResponse(200, { version: (body as { baseVersion: number }).baseVersion + 1 });
      return undefined;
    };
    let notes: Note[] = [v10];
    let synced = state;
    for (let pass = 0; pass < 8; pass += 1) {
      const result = await runSyncPass(notes, connection, synced);
      ({ notes, state: synced } = apply(notes, notes, synced, result));
    }
    const copies = notes.filter((n) => n.title === 'Plan' + CONFLICT_SUFFIX);
    expect(copies.map((n) => [n.folder, n.body])).toEqual([['Work', 'the older text']]);
    expect(notes.find((n) => n.id === v10.id)).toBe(v10);
    const puts = server.requests.filter((r) => r.method === 'PUT');
    expect(puts.filter((r) => r.path === `/notes/${copies[0].id}`)).toHaveLength(1);
    // Once for each of the 4 passes that offered version 9: the newer text goes back each time.
    expect(puts.filter((r) => r.path === `/notes/${v10.id}`)).toHaveLength(4);
  });

  it.each([
    ['the older version holds the same text under another edit', 0, 'the newer text'],
    ['the older version holds another text', 1, 'the older text'],
  ])('when %s, an older version makes %s copies', async (_name, expected, v9Body) => {
    const { v10, state, payloads } = await syncedAtTen(v9Body);
    server.notes.set(v10.id, { version: 9, payload: payloads[9] });
    const pass = await runSyncPass([v10], connection, state);
    expect(pass.conflicts).toBe(expected);
    expect(pass.notes.filter((n) => n.title.endsWith(CONFLICT_SUFFIX))).toHaveLength(expected);
  });

  it.each([
    ['the remote text equals the local edit', 'edited here', 0],
    ['a copy of the local edit is in the trash already', 'changed elsewhere', 0],
    ['the remote text differs', 'changed elsewhere', 1],
  ])('a note changed in both places makes no copy when %s', async (name, remoteBody, expected) => {
    server = startFakeSyncServer(connection.token, connection.vaultId);
    const note = newNote('Idea', 'Notes', 'v1');
    const start = await runSyncPass([note], connection, empty());
    const local = updateNote(note, { body: 'edited here' });
    await putRemote(updateNote(note, { body: remoteBody }), 2);
    const held = name.includes('trash') ? [{ ...newNote('Idea' + CONFLICT_SUFFIX, 'Notes', 'edited here'), deletedAt: 1 }] : [];
    const pass = await runSyncPass([local, ...held], connection, start.state);
    expect(pass.conflicts).toBe(expected);
    expect(pass.notes.find((n) => n.id === note.id)?.body).toBe(remoteBody);
    // The local edit is held once: as the note itself, as the copy made, or as the copy kept.
    expect(pass.notes.filter((n) => n.body === 'edited here')).toHaveLength(1);
  });
});
