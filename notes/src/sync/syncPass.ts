// One sync pass: download what changed elsewhere (keeping a conflicting local text as a
// copy), then upload what changed here. It works on copies; the workspace merges.
import { cutUnits } from '../lib/cutUnits';
import { isObject } from '../lib/isObject';
import { MAX_NOTES } from '../model/limits';
import { newNote } from '../model/noteEdits';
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
    ? (entry as unknown as SyncedVersion)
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

/**
 * The pass's notes in order, one per id (a later note of an id takes the first one's place),
 * with the position of each id, so that per-note marks are flags by position.
 */
class WorkingSet {
  readonly notes: Note[] = [];
  private readonly positions = new Map<string, number>();

  constructor(notes: readonly Note[]) {
    // One hash operation per note: a notebook repeats no id, so the look-up before each
    // insertion would be wasted; a repeated id is found after the fact.
    for (const note of notes) {
      const count = this.positions.size;
      this.positions.set(note.id, this.notes.length);
      if (this.positions.size > count) this.notes.push(note);
      else {
        const first = this.notes.findIndex((held) => held.id === note.id);
        this.notes[first] = note;
        this.positions.set(note.id, first);
      }
    }
  }

  get size(): number {
    return this.notes.length;
  }

  positionOf(id: string): number | undefined {
    return this.positions.get(id);
  }

  /** Replaces the note of the same id in its place, or appends it; answers its position. */
  put(note: Note): number {
    const position = this.positions.get(note.id);
    if (position !== undefined) {
      this.notes[position] = note;
      return position;
    }
    this.positions.set(note.id, this.notes.length);
    return this.notes.push(note) - 1;
  }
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
  const working = new WorkingSet(notes);
  // What this pass recorded, over the given state; the given state is never changed, and
  // a pass that records nothing answers it as it was.
  const written = new Map<string, SyncedVersion>();
  const recorded = (id: string) => (written.size === 0 ? null : written.get(id)) ?? syncedVersion(state, id);
  const record = (id: string, entry: SyncedVersion) => written.set(id, entry);
  const next = (): SyncState =>
    written.size === 0 && isObject(state.versions)
      ? state
      : { ...state, versions: Object.assign({}, isObject(state.versions) ? state.versions : {}, Object.fromEntries(written)) };
  // By position: notes the manifest showed stored as they are here, which the uploads skip.
  // A pass over a large notebook with nothing changed looks each note up once.
  const unchanged = new Uint8Array(working.size);
  let conflicts = 0;
  const vault = `/vaults/${encodeURIComponent(connection.vaultId)}`;

  const manifest = manifestEntries(await syncRequest(connection, `${vault}/manifest`, { signal, timeoutMs }), connection.endpoint);
  try {
    const key = await importVaultKey(connection.key);
    for (const entry of manifest) {
      signal?.throwIfAborted();
      const position = working.positionOf(entry.id);
      const local = position === undefined ? undefined : working.notes[position];
      // The local note's id is the same text, already hashed by earlier look-ups.
      const stored = recorded(local?.id ?? entry.id);
      if (stored?.version === entry.version) {
        if (position !== undefined && local?.editId === stored.editId) unchanged[position] = 1;
        continue;
      }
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
        working.put(conflictCopy(backwards ? remote : local));
        conflicts += 1;
      }
      if (!backwards) unchanged[working.put(remote)] = 0;
      // Recording the server's text makes the upload below send the local note over it.
      record(entry.id, { version: fetched.version, editId: remote.editId });
    }
    const uploads: Note[] = [];
    for (let position = 0; position < working.size; position += 1) {
      if (unchanged[position]) continue;
      const note = working.notes[position];
      if (recorded(note.id)?.editId !== note.editId) uploads.push(note);
    }
    // Each note is sealed while the one before it travels; a seal left over when the pass
    // stops is dropped unread.
    const seal = (note: Note | undefined) => {
      if (!note) return null;
      const sealing = encryptNote(note, key);
      sealing.catch(() => {});
      return sealing;
    };
    let sealing = seal(uploads[0]);
    for (let k = 0; k < uploads.length; k += 1) {
      signal?.throwIfAborted();
      const note = uploads[k];
      const payload = await sealing!;
      sealing = seal(uploads[k + 1]);
      const stored = recorded(note.id);
      const answer = await syncRequest(connection, `${vault}/notes/${encodeURIComponent(note.id)}`, {
        method: 'PUT',
        body: { baseVersion: stored?.version ?? 0, payload },
        signal,
        timeoutMs,
      });
      if (!isObject(answer) || typeof answer.version !== 'number') throw new Error(syncUnreadable(connection.endpoint));
      record(note.id, { version: answer.version, editId: note.editId });
    }
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : SYNC_UNFINISHED;
    throw new SyncPartialError(message, { notes: [...working.notes], state: next(), conflicts });
  }
  return { notes: working.notes, state: next(), conflicts };
}
