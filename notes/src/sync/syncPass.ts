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
 * with a mark per position for a note the manifest showed stored as it is here.
 *
 * A manifest mostly lists the notes in the order this device holds them, so a note is first
 * looked for just after the last one found; the index of every id is built only when that
 * guess misses. A pass over a large notebook with nothing changed then hashes no id.
 */
class WorkingSet {
  readonly notes: Note[];
  private positions: Map<string, number> | null = null;
  private marks: Uint8Array;
  /** Notes found by a guess, each at a later position than the one before. */
  private guessed = 0;

  constructor(notes: readonly Note[]) {
    this.notes = [...notes];
    this.marks = new Uint8Array(notes.length);
  }

  get size(): number {
    return this.notes.length;
  }

  /** The position of `id`, trying `guess` first. */
  find(id: string, guess: number): number | undefined {
    if (this.notes[guess]?.id !== id) return this.index().get(id);
    this.guessed += 1;
    return guess;
  }

  /**
   * Merges repeated ids unless every note was found by a guess: the manifest names each id
   * once, so notes matched one to one with its entries repeat none.
   */
  settle(): void {
    if (this.guessed < this.notes.length) this.index();
  }

  /** The position of `id` once repeated ids are merged; a note chosen there is the one the pass keeps. */
  exact(id: string): number | undefined {
    return this.index().get(id);
  }

  markUnchanged(position: number): void {
    this.marks[position] = 1;
  }

  isUnchanged(position: number): boolean {
    return this.marks[position] === 1;
  }

  /** Replaces the note of the same id in its place, or appends it; answers its position. */
  put(note: Note): number {
    const positions = this.index();
    const position = positions.get(note.id);
    if (position !== undefined) {
      this.notes[position] = note;
      this.marks[position] = 0;
      return position;
    }
    positions.set(note.id, this.notes.length);
    return this.notes.push(note) - 1;
  }

  private index(): Map<string, number> {
    if (this.positions) return this.positions;
    const positions = new Map<string, number>();
    const kept: Note[] = [];
    // One hash operation per note: a notebook repeats no id, so the look-up before each
    // insertion would be wasted; a repeated id is found after the fact.
    for (const note of this.notes) {
      const count = positions.size;
      positions.set(note.id, kept.length);
      if (positions.size > count) kept.push(note);
      else {
        const first = kept.findIndex((held) => held.id === note.id);
        kept[first] = note;
        positions.set(note.id, first);
      }
    }
    if (kept.length < this.notes.length) {
      // Positions moved: marks made by guesses no longer say which note they meant.
      for (let i = 0; i < kept.length; i += 1) this.notes[i] = kept[i];
      this.notes.length = kept.length;
      this.marks = new Uint8Array(kept.length);
    }
    this.positions = positions;
    return positions;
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
  let conflicts = 0;
  const vault = `/vaults/${encodeURIComponent(connection.vaultId)}`;

  const manifest = manifestEntries(await syncRequest(connection, `${vault}/manifest`, { signal, timeoutMs }), connection.endpoint);
  // The key is imported when a note first has to be opened or sealed: the import is a trip to
  // another thread, which a pass with nothing changed need not wait for.
  let imported: Promise<CryptoKey> | null = null;
  const vaultKey = () => (imported ??= importVaultKey(connection.key));
  try {
    let guess = 0;
    for (const entry of manifest) {
      signal?.throwIfAborted();
      const found = working.find(entry.id, guess);
      if (found !== undefined) guess = found + 1;
      // The local note's id is the same text, already hashed by earlier look-ups.
      const stored = recorded(found === undefined ? entry.id : working.notes[found].id);
      if (stored?.version === entry.version) {
        // The uploads skip a marked note; an unmarked one is compared with what was recorded.
        if (found !== undefined && working.notes[found].editId === stored.editId) working.markUnchanged(found);
        continue;
      }
      const position = working.exact(entry.id);
      const local = position === undefined ? undefined : working.notes[position];
      const path = `${vault}/notes/${encodeURIComponent(entry.id)}`;
      const fetched = readPayload(await syncRequest(connection, path, { signal, timeoutMs }), connection.endpoint);
      const remote = await decryptNote(entry.id, fetched.payload, await vaultKey()).catch((failure: unknown) => {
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
      if (!backwards) working.put(remote);
      // Recording the server's text makes the upload below send the local note over it.
      record(entry.id, { version: fetched.version, editId: remote.editId });
    }
    working.settle();
    const uploads: Note[] = [];
    for (let position = 0; position < working.size; position += 1) {
      if (working.isUnchanged(position)) continue;
      const note = working.notes[position];
      if (recorded(note.id)?.editId !== note.editId) uploads.push(note);
    }
    // Each note is sealed while the one before it travels; a seal left over when the pass
    // stops is dropped unread.
    const key = uploads.length > 0 ? await vaultKey() : null;
    const seal = (note: Note | undefined) => {
      if (!note || !key) return null;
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
