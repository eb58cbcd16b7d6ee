// One sync pass: download what changed elsewhere (keeping a conflicting local text as a
// copy), then upload what changed here. It works on copies; the workspace merges.
import { cutUnits } from '../lib/cutUnits';
import { isObject } from '../lib/isObject';
import { MAX_NOTES } from '../model/limits';
import { newNote } from '../model/noteEdits';
import type { Note, SyncConnection, SyncState } from '../model/types';
import { MANIFEST_BUDGET, NOTE_BUDGET } from './answerBudget';
import { decryptNote, encryptNote, importVaultKey, NOTE_INVALID, SealRefused, type SyncPayload } from './noteCrypto';
import { SYNC_CONFLICT, SYNC_TIMEOUT_MS, SyncAnswerError, syncRequest, syncUnreadable } from './syncRequest';

export const SYNC_UNFINISHED = 'Sync could not finish.';
export const VAULT_TOO_LARGE = `This vault holds more notes than this notebook can keep (${MAX_NOTES.toLocaleString('en-US')}). Local notes were kept safe.`;
export const CONFLICT_SUFFIX = ' (conflict copy)';
export const MANIFEST_TOO_LARGE = `The sync service sent a list of notes larger than this notebook can keep (${MAX_NOTES.toLocaleString('en-US')} notes), so Vellumry stopped reading it. Local notes were kept safe.`;
export const KIT_KEY_REFUSED =
  'This connection kit’s key does not open the notes in its sync vault, so nothing was synced. Copy the complete kit again from a device that syncs with this vault.';

/** Which note could not be opened, and what that means for it. */
export function sealRefused(id: string, localTitle: string | null): string {
  return localTitle === null
    ? `A note in the sync vault (${id.slice(0, 8)}…) could not be opened: it is sealed with another key or for another note. It was left out, so this device does not have it.`
    : `The synced copy of “${cutUnits(localTitle, 80) || 'Untitled'}” could not be opened: it is sealed with another key or for another note. This device keeps its own text, but that note will not sync until its copy in the vault is replaced.`;
}

/** The first note's trouble, and how many others had one. */
function troubleMessage(troubles: Map<string, string>): string {
  const [first] = troubles.values();
  const others = troubles.size - 1;
  if (others === 0) return first;
  return `${first} ${others === 1 ? 'One other note' : `${others} other notes`} could not be synced either; the rest are in sync.`;
}

export interface SyncedVersion {
  version: number;
  editId: string;
  /** The editId of an upload that was sent but whose answer never came: the server may hold it. */
  sent?: string;
}

/** What a pass is doing, for the progress it shows. */
export interface SyncProgress {
  step: 'checking' | 'downloading' | 'uploading';
  done: number;
  total: number;
}

export interface SyncPassResult {
  notes: Note[];
  state: SyncState;
  conflicts: number;
}

export class SyncPartialError extends Error {
  readonly partial: SyncPassResult;
  /** The pass went through for every note but those its message names. */
  readonly finished: boolean;
  constructor(message: string, partial: SyncPassResult, cause?: unknown, finished = false) {
    super(message, { cause });
    this.name = 'SyncPartialError';
    this.partial = partial;
    this.finished = finished;
  }
}

/** A failure that concerns one note only: the pass goes on with the others. */
class NoteTrouble extends Error {}

/** The kit's key opened none of the vault's notes: nothing of the pass is kept. */
class KeyRefused extends Error {}

function isNoteTrouble(failure: unknown): boolean {
  if (failure instanceof NoteTrouble || failure instanceof SealRefused) return true;
  if (failure instanceof SyncAnswerError) {
    // 0: an answer past its budget. Other refusals of one note's request concern that note;
    // a denied token, a busy or failing service concern them all.
    const { status } = failure;
    return status === 0 || (status >= 400 && status < 500 && status !== 401 && status !== 403 && status !== 429);
  }
  return failure instanceof Error && failure.message === NOTE_INVALID;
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

function sameText(a: Pick<Note, 'title' | 'folder' | 'body'>, b: Pick<Note, 'title' | 'folder' | 'body'>): boolean {
  return a.body === b.body && a.title === b.title && a.folder === b.folder;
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
  throw new NoteTrouble(syncUnreadable(endpoint));
}

/**
 * The pass's notes in order, one per id (a later note of an id takes the first one's place),
 * with a mark per position for a note the manifest showed stored as it is here.
 *
 * A manifest mostly lists the notes in the order this device holds them, so a note is first
 * looked for just after the last one found; the index of every id is built only when that
 * guess misses. A pass over a large notebook with nothing changed then hashes no id.
 */
const UNCHANGED = 1;
const LISTED = 2;

class WorkingSet {
  readonly notes: Note[];
  private positions: Map<string, number> | null = null;
  /** Per position: UNCHANGED and LISTED bits. */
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
    this.marks[position] |= UNCHANGED;
  }

  isUnchanged(position: number): boolean {
    return (this.marks[position] & UNCHANGED) !== 0;
  }

  /** Marks the note at `position` as named by the manifest; answers false when it already was. */
  markListed(position: number): boolean {
    if ((this.marks[position] & LISTED) !== 0) return false;
    this.marks[position] |= LISTED;
    return true;
  }

  /**
   * Whether a conflict copy holding the same text is here already (in the trash too): a
   * server that offers one text again and again then adds it once, not at every offer.
   */
  holdsCopy(copy: Pick<Note, 'title' | 'folder' | 'body'>): boolean {
    if (this.copies === null) {
      this.index(); // merges repeated ids first, so that only kept notes are listed
      this.copies = new Map();
      for (const note of this.notes) this.addCopy(note);
    }
    return (this.copies.get(copy.title) ?? []).some((held) => sameText(held, copy));
  }

  /** Replaces the note of the same id in its place, or appends it; answers its position. */
  put(note: Note): number {
    const positions = this.index();
    const position = positions.get(note.id);
    this.addCopy(note);
    if (position !== undefined) {
      this.dropCopy(this.notes[position]);
      this.notes[position] = note;
      this.marks[position] &= ~UNCHANGED;
      return position;
    }
    positions.set(note.id, this.notes.length);
    return this.notes.push(note) - 1;
  }

  /** Conflict copies by title, made when first asked for and kept up to date by `put`. */
  private copies: Map<string, Note[]> | null = null;

  private addCopy(note: Note): void {
    if (this.copies === null || !note.title.endsWith(CONFLICT_SUFFIX)) return;
    const held = this.copies.get(note.title);
    if (held) held.push(note);
    else this.copies.set(note.title, [note]);
  }

  private dropCopy(note: Note): void {
    const held = this.copies?.get(note.title);
    const at = held?.indexOf(note) ?? -1;
    if (at >= 0) held!.splice(at, 1);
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
      // Positions moved: an unchanged mark no longer says which note it meant (the kept note
      // of an id may be another one), while a listed mark belongs to the id and follows it.
      const marks = new Uint8Array(kept.length);
      for (let i = 0; i < this.notes.length; i += 1) marks[positions.get(this.notes[i].id)!] |= this.marks[i] & LISTED;
      for (let i = 0; i < kept.length; i += 1) this.notes[i] = kept[i];
      this.notes.length = kept.length;
      this.marks = marks;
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
  onProgress: (progress: SyncProgress) => void = () => {},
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
  const notePath = (id: string) => `${vault}/notes/${encodeURIComponent(id)}`;
  const request = { signal, timeoutMs };

  onProgress({ step: 'checking', done: 0, total: 0 });
  const manifest = manifestEntries(
    await syncRequest(connection, `${vault}/manifest`, { ...request, budget: MANIFEST_BUDGET, tooLarge: MANIFEST_TOO_LARGE }),
    connection.endpoint,
  );
  // What to download is decided from the manifest alone, and a vault this notebook cannot
  // hold is refused before anything is added.
  const downloads: ManifestEntry[] = [];
  const unseen = new Set<string>();
  let guess = 0;
  for (const entry of manifest) {
    const found = working.find(entry.id, guess);
    // A manifest that names an id again is damaged: its first entry is the one taken, so a
    // note listed thousands of times is still downloaded once.
    if (found !== undefined) {
      if (!working.markListed(found)) continue;
      guess = found + 1;
    } else if (unseen.has(entry.id)) continue;
    else unseen.add(entry.id);
    // The local note's id is the same text, already hashed by earlier look-ups.
    const stored = recorded(found === undefined ? entry.id : working.notes[found].id);
    if (stored?.version === entry.version) {
      // The uploads skip a marked note; an unmarked one is compared with what was recorded.
      if (found !== undefined && working.notes[found].editId === stored.editId) working.markUnchanged(found);
      continue;
    }
    downloads.push(entry);
  }
  if (working.size + unseen.size > MAX_NOTES) throw new Error(VAULT_TOO_LARGE);

  let listedIds: Set<string> | null = null;
  const listed = (id: string) => (listedIds ??= new Set(manifest.map((entry) => entry.id))).has(id);
  // The key is imported when a note first has to be opened or sealed: the import is a trip to
  // another thread, which a pass with nothing changed need not wait for.
  let imported: Promise<CryptoKey> | null = null;
  const vaultKey = () => (imported ??= importVaultKey(connection.key));
  // Notes whose trouble stops only them, with its sentence.
  const troubles = new Map<string, string>();
  // A vault this device never synced with yet tests the kit's key: when it opens none of
  // the vault's notes, the kit is wrong, and uploading with it would seal notes that no
  // other device can read.
  const keyUntested = () => {
    for (const id in isObject(state.versions) ? state.versions : {}) if (Object.hasOwn(state.versions, id)) return false;
    return true;
  };
  let opened = 0;
  let refused = 0;
  const localTitle = (id: string) => {
    const position = working.exact(id);
    return position === undefined ? null : working.notes[position].title;
  };
  const troubleFor = (id: string, failure: unknown) => {
    if (failure instanceof SealRefused) {
      refused += 1;
      if (opened === 0 && refused >= 3 && keyUntested()) throw new KeyRefused(KIT_KEY_REFUSED);
      troubles.set(id, sealRefused(id, localTitle(id)));
    } else troubles.set(id, failure instanceof Error ? failure.message : SYNC_UNFINISHED);
  };

  const fetchRemote = async (id: string) => {
    const fetched = readPayload(await syncRequest(connection, notePath(id), { ...request, budget: NOTE_BUDGET }), connection.endpoint);
    const remote = await decryptNote(id, fetched.payload, await vaultKey()).catch((failure: unknown) => {
      // A payload that is not base64 fails in the platform decoder, in the engine's words.
      throw failure instanceof DOMException && failure.name === 'InvalidCharacterError'
        ? new NoteTrouble(syncUnreadable(connection.endpoint), { cause: failure })
        : failure;
    });
    opened += 1;
    return { version: fetched.version, remote };
  };

  /**
   * Takes the server's version of a note, keeping a conflicting local text as a copy;
   * answers the copy, if one was made.
   */
  const combine = (version: number, remote: Note): Note | null => {
    const position = working.exact(remote.id);
    const local = position === undefined ? undefined : working.notes[position];
    const stored = recorded(remote.id);
    // This device's own upload, stored by the server though its answer never came back:
    // the local note is that text or a later edit of it.
    const own = stored?.sent !== undefined && remote.editId === stored.sent;
    // A version older than the one this device last synced (a server restored from a
    // backup): the local text is newer, so it stays and goes up again; the server's
    // text is kept beside it as a conflict copy.
    const backwards = local !== undefined && stored !== null && version < stored.version;
    const conflicting = local !== undefined && !own && local.editId !== remote.editId && (backwards || local.editId !== stored?.editId);
    // The text that would be set aside, unless the note that stays holds it, or a copy does already.
    let copy: Note | null = null;
    if (local && conflicting) {
      const [aside, staying] = backwards ? [remote, local] : [local, remote];
      const candidate = sameText(aside, staying) ? null : conflictCopy(aside);
      if (candidate && !working.holdsCopy(candidate)) copy = candidate;
    }
    // Nothing is added past the notebook's limit, after which every save would be refused.
    if ((!local || copy) && working.size >= MAX_NOTES) throw new NoteTrouble(VAULT_TOO_LARGE);
    if (copy) {
      working.put(copy);
      conflicts += 1;
    }
    if (!backwards && !(own && local)) working.put(remote);
    // Recording the server's text makes the upload below send the local note over it.
    record(remote.id, { version, editId: remote.editId });
    return copy;
  };

  try {
    onProgress({ step: 'downloading', done: 0, total: downloads.length });
    for (let k = 0; k < downloads.length; k += 1) {
      signal?.throwIfAborted();
      const { id } = downloads[k];
      try {
        const { version, remote } = await fetchRemote(id);
        combine(version, remote);
      } catch (failure) {
        if (!isNoteTrouble(failure)) throw failure;
        troubleFor(id, failure);
      }
      onProgress({ step: 'downloading', done: k + 1, total: downloads.length });
    }
    if (opened === 0 && refused > 0 && keyUntested()) throw new KeyRefused(KIT_KEY_REFUSED);
    working.settle();
    const uploads: Note[] = [];
    for (let position = 0; position < working.size; position += 1) {
      if (working.isUnchanged(position)) continue;
      const note = working.notes[position];
      if (troubles.has(note.id)) continue;
      const stored = recorded(note.id);
      // A note this device synced that the server no longer lists goes up again as new.
      if (stored?.editId !== note.editId || (stored.version > 0 && !listed(note.id))) uploads.push(note);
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
    /** Sends one note over `base`; answers whether the server took it. */
    const send = async (note: Note, base: number, payload: SyncPayload): Promise<boolean> => {
      const stored = recorded(note.id);
      // Marked first, so that a lost answer is recognised as ours when the server's version comes back.
      record(note.id, { version: stored?.version ?? 0, editId: stored?.editId ?? '', sent: note.editId });
      try {
        const answer = await syncRequest(connection, notePath(note.id), {
          ...request,
          method: 'PUT',
          body: { baseVersion: base, payload },
        });
        if (!isObject(answer) || typeof answer.version !== 'number') throw new Error(syncUnreadable(connection.endpoint));
        record(note.id, { version: answer.version, editId: note.editId });
        return true;
      } catch (failure) {
        if (failure instanceof SyncAnswerError && failure.status === 409) return false;
        throw failure;
      }
    };
    /** A refused upload: read the server's version and combine as for a conflict, once. */
    const settle = async (note: Note) => {
      let fetched: { version: number; remote: Note } | null = null;
      try {
        fetched = await fetchRemote(note.id);
      } catch (failure) {
        if (!(failure instanceof SyncAnswerError && failure.status === 404)) throw failure;
      }
      if (fetched === null) {
        // The server holds none after all: up again as new.
        if (!(await send(note, 0, await encryptNote(note, key!)))) throw new NoteTrouble(SYNC_CONFLICT);
        return;
      }
      if (fetched.remote.editId === note.editId) {
        record(note.id, { version: fetched.version, editId: note.editId });
        return;
      }
      const stored = recorded(note.id);
      if (stored !== null && fetched.remote.editId === stored.editId) {
        // The text this device last synced, under another version: the local note is a later edit of it.
        record(note.id, { version: fetched.version, editId: stored.editId });
      } else {
        const copy = combine(fetched.version, fetched.remote);
        if (copy) uploads.push(copy);
      }
      const position = working.exact(note.id);
      const kept = position === undefined ? null : working.notes[position];
      if (kept && kept.editId !== recorded(note.id)?.editId) {
        if (!(await send(kept, fetched.version, await encryptNote(kept, key!)))) throw new NoteTrouble(SYNC_CONFLICT);
      }
    };
    let sealing = seal(uploads[0]);
    for (let k = 0; k < uploads.length; k += 1) {
      signal?.throwIfAborted();
      onProgress({ step: 'uploading', done: k, total: uploads.length });
      const note = uploads[k];
      const payload = await (sealing ?? seal(note)!);
      sealing = seal(uploads[k + 1]);
      const stored = recorded(note.id);
      const base = stored !== null && stored.version > 0 && listed(note.id) ? stored.version : 0;
      try {
        if (!(await send(note, base, payload))) await settle(note);
      } catch (failure) {
        if (!isNoteTrouble(failure)) throw failure;
        troubleFor(note.id, failure);
      }
    }
    onProgress({ step: 'uploading', done: uploads.length, total: uploads.length });
  } catch (error) {
    if (error instanceof KeyRefused) throw new Error(error.message, { cause: error });
    // The engine's own words ("The operation failed…") are no sentence for a user.
    const engine = error instanceof DOMException && error.name !== 'AbortError';
    const message = error instanceof Error && error.message && !engine ? error.message : SYNC_UNFINISHED;
    throw new SyncPartialError(message, { notes: [...working.notes], state: next(), conflicts }, error);
  }
  if (troubles.size > 0) {
    throw new SyncPartialError(troubleMessage(troubles), { notes: [...working.notes], state: next(), conflicts }, undefined, true);
  }
  return { notes: working.notes, state: next(), conflicts };
}
