// One sync pass: download what changed elsewhere (keeping a conflicting local text as a
// copy), then upload what changed here. It works on copies; the workspace merges.
import { MAX_NOTES, cutUnits, isObject, newNote } from '../model/notes';
import type { Note, SyncConnection, SyncState } from '../model/types';
import { decryptNote, encryptNote, importVaultKey, type SyncPayload } from './noteCrypto';
import { SYNC_TIMEOUT_MS, syncRequest, syncUnreadable } from './syncRequest';

export const SYNC_UNFINISHED = 'Sync could not finish.';
export const VAULT_TOO_LARGE = `This vault holds more notes than this notebook can keep (${MAX_NOTES.toLocaleString('en-US')}). Local notes were kept safe.`;
export const CONFLICT_SUFFIX = ' (conflict copy)';

export interface SyncedVersion {
  version: number;
  editId: string;
}

export interface SyncPassResult {
  notes: Note[];
  state: SyncState;
  conflicts: number;
}

export class SyncPartialError extends Error {
  readonly partial: SyncPassResult;
  constructor(message: string, partial: SyncPassResult) {
    super(message);
    this.name = 'SyncPartialError';
    this.partial = partial;
  }
}

/** The recorded version of a note, when the state holds a well-formed one. */
export function syncedVersion(state: SyncState, id: string): SyncedVersion | null {
  const versions = state.versions;
  const entry = isObject(versions) && Object.hasOwn(versions, id) ? versions[id] : undefined;
  return isObject(entry) && typeof entry.version === 'number' && typeof entry.editId === 'string'
    ? { version: entry.version, editId: entry.editId }
    : null;
}

interface ManifestEntry {
  id: string;
  version: number;
}

function manifestEntries(answer: unknown, endpoint: string): ManifestEntry[] {
  if (!isObject(answer) || !Array.isArray(answer.notes)) throw new Error(syncUnreadable(endpoint));
  return answer.notes.filter(
    (entry): entry is ManifestEntry => isObject(entry) && typeof entry.id === 'string' && typeof entry.version === 'number',
  );
}

function conflictCopy(kept: Note): Note {
  const copy = newNote(cutUnits(kept.title, 150) + CONFLICT_SUFFIX, kept.folder, kept.body);
  return { ...copy, favorite: kept.favorite };
}

function readPayload(answer: unknown, endpoint: string): { version: number; payload: SyncPayload } {
  if (isObject(answer) && typeof answer.version === 'number' && isObject(answer.payload)) {
    const { iv, ciphertext } = answer.payload;
    if (typeof iv === 'string' && typeof ciphertext === 'string') return { version: answer.version, payload: { iv, ciphertext } };
  }
  throw new Error(syncUnreadable(endpoint));
}

export async function runSyncPass(
  notes: readonly Note[],
  connection: SyncConnection,
  state: SyncState,
  signal?: AbortSignal,
  timeoutMs = SYNC_TIMEOUT_MS,
): Promise<SyncPassResult> {
  // The notebook never changes a note in place (every edit makes a new object) and the
  // pass only replaces entries, so the working set shares the notes instead of copying them.
  const working = new Map<string, Note>(notes.map((note) => [note.id, note]));
  // What this pass recorded, over the given state; the given state is never changed, and
  // a pass that records nothing answers it as it was.
  const written = new Map<string, SyncedVersion>();
  const recorded = (id: string) => written.get(id) ?? syncedVersion(state, id);
  const record = (id: string, entry: SyncedVersion) => written.set(id, entry);
  const next = (): SyncState =>
    written.size === 0 && isObject(state.versions)
      ? state
      : { ...state, versions: Object.assign({}, isObject(state.versions) ? state.versions : {}, Object.fromEntries(written)) };
  let conflicts = 0;
  const vault = `/vaults/${encodeURIComponent(connection.vaultId)}`;

  const manifest = manifestEntries(await syncRequest(connection, `${vault}/manifest`, { signal, timeoutMs }), connection.endpoint);
  try {
    const key = await importVaultKey(connection.key);
    for (const entry of manifest) {
      signal?.throwIfAborted();
      const stored = recorded(entry.id);
      if (stored?.version === entry.version) continue;
      const local = working.get(entry.id);
      const path = `${vault}/notes/${encodeURIComponent(entry.id)}`;
      const fetched = readPayload(await syncRequest(connection, path, { signal, timeoutMs }), connection.endpoint);
      const remote = await decryptNote(entry.id, fetched.payload, key).catch((failure: unknown) => {
        // A payload that is not base64 fails in the platform decoder, in the engine's words.
        throw failure instanceof DOMException && failure.name === 'InvalidCharacterError'
          ? new Error(syncUnreadable(connection.endpoint), { cause: failure })
          : failure;
      });
      // A version older than the one this device last synced (a server restored from a
      // backup): the local text is newer, so it stays and goes up again; the server's
      // text is kept beside it as a conflict copy.
      const backwards = local !== undefined && stored !== null && fetched.version < stored.version;
      const conflicting = local !== undefined && local.editId !== remote.editId && (backwards || local.editId !== stored?.editId);
      // Nothing is added past the notebook's limit, after which every save would be refused.
      if ((!local || conflicting) && working.size >= MAX_NOTES) throw new Error(VAULT_TOO_LARGE);
      if (local && conflicting) {
        const copy = conflictCopy(backwards ? remote : local);
        working.set(copy.id, copy);
        conflicts += 1;
      }
      if (!backwards) working.set(entry.id, remote);
      // Recording the server's text makes the upload below send the local note over it.
      record(entry.id, { version: fetched.version, editId: remote.editId });
    }
    for (const note of working.values()) {
      signal?.throwIfAborted();
      const stored = recorded(note.id);
      if (stored?.editId === note.editId) continue;
      const answer = await syncRequest(connection, `${vault}/notes/${encodeURIComponent(note.id)}`, {
        method: 'PUT',
        body: { baseVersion: stored?.version ?? 0, payload: await encryptNote(note, key) },
        signal,
        timeoutMs,
      });
      if (!isObject(answer) || typeof answer.version !== 'number') throw new Error(syncUnreadable(connection.endpoint));
      record(note.id, { version: answer.version, editId: note.editId });
    }
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : SYNC_UNFINISHED;
    throw new SyncPartialError(message, { notes: [...working.values()], state: next(), conflicts });
  }
  return { notes: [...working.values()], state: next(), conflicts };
}
