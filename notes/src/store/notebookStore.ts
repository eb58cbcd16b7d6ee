// The page's only way to the notebook. Writes go through one strictly ordered queue:
// a task starts only after every earlier task has settled, and a failure reaches only the
// caller of that task. Every save holds the whole document, so a save still waiting in the
// queue is replaced by a newer one instead of queueing behind it: while one save of a large
// notebook is being written, typing adds no more than one save to the queue.

import type {
  ArchiveEntry,
  ProtectedVaultEnvelope,
  QuorvaleBridge,
  SecurityStatus,
  StoredNotebook,
  Unsubscribe,
  UpdateStatus,
} from '../bridge/types';
import { normaliseNotebook } from '../model/normalise';
import type { Note, NotebookDocument, Settings } from '../model/types';
import { welcomeNotebook } from '../model/welcome';
import { offerDownload, utcDate } from '../lib/download';
import { notebookBridge } from '../bridge/client';
import { NoteRuns } from './noteRuns';

export const LOCKED_MESSAGE = 'Unlock your notebook to continue.';

export class NotebookLockedError extends Error {
  constructor() {
    super(LOCKED_MESSAGE);
    this.name = 'NotebookLockedError';
  }
}

export function bridge(): QuorvaleBridge {
  const found = notebookBridge();
  if (!found) throw new Error('The notebook is not available in this window.');
  return found;
}

/** The text to show for any failure. */
export function errorText(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message || fallback;
  if (typeof error === 'string') return error;
  return fallback;
}

/** The loaded document and what the user must be told about how it was read. */
export interface LoadedNotebook {
  doc: NotebookDocument;
  notices: string[];
  /** False when the document is the one on disk as it stands, so writing it back would
   *  change nothing: a save of a large notebook right after its load is all cost. */
  needsSave: boolean;
}

/** Equal JSON values, the order of object members aside. */
function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  const aKeys = Object.keys(a);
  if (aKeys.length !== Object.keys(b).length) return false;
  const bRecord = b as Record<string, unknown>;
  return aKeys.every((key) => Object.hasOwn(bRecord, key) && sameJson((a as Record<string, unknown>)[key], bRecord[key]));
}

/** Whether a loaded document differs from what is on disk: the welcome notebook, anything the
 *  load set aside or repaired (a note edited outside the program gets a new editId and an
 *  `updatedAt` of the load's time; the index still holds the old text), or settings the
 *  check filled in. */
function loadNeedsSave(stored: StoredNotebook | null, doc: NotebookDocument, notices: string[], loadStartedAt: number): boolean {
  if (stored === null || notices.length > 0) return true;
  if (doc.notes.some((note) => note.updatedAt >= loadStartedAt)) return true;
  return !sameJson(stored.settings ?? {}, doc.settings);
}

/** The sentences in a `notices` member: a load's answer, or a save's "vault:notice" event. */
function noticesOf(stored: Pick<StoredNotebook, 'notices'> | null): string[] {
  const notices = stored?.notices;
  return Array.isArray(notices) ? notices.filter((notice): notice is string => typeof notice === 'string') : [];
}

export interface NotebookStore {
  readSecurityStatus(): Promise<SecurityStatus>;
  loadNotebook(): Promise<LoadedNotebook>;
  /** Settles once a save holding this document, or a newer one, has been written; with
   *  that save's error when it failed. */
  saveNotebook(notes: readonly Note[], settings: Settings): Promise<void>;
  /** Settles once every task queued so far has settled. */
  idle(): Promise<void>;
  enableVaultEncryption(password: string, doc: NotebookDocument): Promise<SecurityStatus>;
  /** Unlocks the notebook; the next `loadNotebook` answers the document the unlock read. */
  unlockNotebook(password: string): Promise<void>;
  lockNotebook(): Promise<void>;
  changeVaultPassword(current: string, next: string): Promise<void>;
  fetchEncryptedBackup(): Promise<ProtectedVaultEnvelope>;
  fetchMigrationArchive(): Promise<ArchiveEntry[] | null>;
  cleanupVault(): Promise<SecurityStatus>;
  downloadEncryptedBackup(envelope: ProtectedVaultEnvelope): void;
  /** The notebook's folder on disk. */
  notebookFolder(): Promise<string>;
  /** Calls back when the native side has locked the notebook ("vault:locked"). */
  onLocked(callback: () => void): Unsubscribe;
  /** Calls back with what a save set aside for the user to find ("vault:notice"). */
  onSaveNotices(callback: (notices: string[]) => void): Unsubscribe;
  /** Calls back when the session is about to lock the notebook ("vault:lock-request"). */
  onLockRequest(callback: () => void): Unsubscribe;
  /** The updater's side of the update hand-off, or null where the window has none. */
  updates(): WorkspaceUpdates | null;
}

/** What the workspace asks of the updater. */
export interface WorkspaceUpdates {
  /** Confirms that a freshly installed version opened the notebook. */
  ready(): Promise<void>;
  /** Hands the latest document to the updater, which saves it and restarts. */
  install(doc: NotebookDocument | null): Promise<UpdateStatus>;
  onChanged(callback: (status: UpdateStatus) => void): Unsubscribe;
}

// Notes are immutable values (every change makes a new note object), so the copy made of a
// note for one save serves every later save of the same object. Copies are frozen: the bridge
// only reads them, and one changed by mistake would otherwise reach later saves.
const noteCopies = new WeakMap<Note, Note>();

function copyOfNote(note: Note): Note {
  let copy = noteCopies.get(note);
  if (!copy) {
    copy = { ...note };
    for (const key of Object.keys(copy)) {
      const value = copy[key];
      if (typeof value === 'object' && value !== null) copy[key] = structuredClone(value);
    }
    Object.freeze(copy);
    noteCopies.set(note, copy);
  }
  return copy;
}

/**
 * A deep copy of the notes and settings. A save happens after every change, so each note is
 * copied once (see copyOfNote): copying 10,000 notes on every keystroke or note switch would
 * cost more than the rest of it.
 */
export function snapshotDocument(notes: readonly Note[], settings: Settings): NotebookDocument {
  return { notes: notes.map(copyOfNote), settings: structuredClone(settings) };
}

/** How long the note texts outlive the last save: as long as the notes themselves, they are
 *  only worth keeping while saves follow each other (typing). */
export const NOTE_TEXTS_KEPT_MS = 10_000;

/** How long after the last load or save the web process is asked to collect what it left
 *  (tens of megabytes of text for a large notebook, which a page at rest never collects):
 *  long enough that typing, which saves at every pause between keystrokes, collects nothing. */
export const RELEASE_AFTER_MS = 2_000;

/** What one save sends: the notes array and settings as they were when it was asked for. */
interface SaveRequest {
  notes: readonly Note[];
  settings: Settings;
}

/** A save queued behind another task and not started yet: newer saves take its place. */
interface WaitingSave {
  request: SaveRequest;
  started: boolean;
}

/** Lets the page's waiting input and drawing run, then goes on. A message, not a timer: the
 *  engine slows the timers of a hidden window to one a second. */
function yieldToInput(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

function startNow<T>(task: () => Promise<T>): Promise<T> {
  try {
    return task();
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Builds a store over a bridge getter; the page uses the one store below. */
export function createNotebookStore(
  getBridge: () => QuorvaleBridge,
  textsKeptMs = NOTE_TEXTS_KEPT_MS,
  releaseAfterMs = RELEASE_AFTER_MS,
): NotebookStore {
  const present = (): QuorvaleBridge | null => {
    try {
      return getBridge();
    } catch {
      return null;
    }
  };

  let tail: Promise<unknown> = Promise.resolve();
  /** Tasks enqueued and not yet settled. */
  let pending = 0;
  /** The last task of the queue when it is a save that has not started. */
  let waiting: { save: WaitingSave; done: Promise<void> } | null = null;
  /** The document the last unlock read, until the load after it takes it. */
  let unlocked: LoadedNotebook | null = null;
  let noteRuns = new NoteRuns();

  /** Runs `then` once the queue has been quiet for `delay`; scheduling again moves it on. */
  function whenQuiet(delay: number, then: () => void) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const schedule = () => {
      clearTimeout(timer);
      timer = setTimeout(() => (pending > 0 ? schedule() : then()), delay);
    };
    return { schedule, cancel: () => clearTimeout(timer) };
  }
  const releaseMemory = () => present()?.releaseMemory?.();
  const forgetTexts = whenQuiet(textsKeptMs, () => {
    noteRuns = new NoteRuns();
    releaseMemory();
  });
  const releaseLeftovers = whenQuiet(releaseAfterMs, releaseMemory);
  const afterLoadOrSave = () => {
    releaseLeftovers.schedule();
    forgetTexts.schedule();
  };

  function enqueue<T>(task: () => Promise<T>): Promise<T> {
    // With nothing running the task starts at once: a keystroke's save reaches the bridge
    // before whatever else the keystroke does (the editor's reparse, the next render).
    const run = pending === 0 ? startNow(task) : tail.then(task);
    pending += 1;
    const settled = () => {
      pending -= 1;
    };
    tail = run.then(settled, settled);
    return run;
  }

  /** Any task but a save: a save queued after it is never merged into one before it. */
  function enqueueVaultTask<T>(task: () => Promise<T>): Promise<T> {
    waiting = null;
    return enqueue(task);
  }

  function send({ notes, settings }: SaveRequest): Promise<unknown> {
    const api = getBridge();
    forgetTexts.cancel();
    releaseLeftovers.cancel();
    // Typing stays ahead of saving: a save that encodes many notes lets keys in between.
    const pieces = noteRuns.documentPiecesInSlices(notes, settings, yieldToInput);
    const sent = pieces instanceof Promise ? pieces.then((made) => api.save(made)) : api.save(pieces);
    void sent.then(afterLoadOrSave, afterLoadOrSave);
    return sent;
  }

  function save(request: SaveRequest): Promise<void> {
    if (waiting) {
      waiting.save.request = request;
      return waiting.done;
    }
    const entry: WaitingSave = { request, started: false };
    const done = enqueue(async () => {
      entry.started = true;
      if (waiting?.save === entry) waiting = null;
      await send(entry.request);
    });
    if (!entry.started) waiting = { save: entry, done };
    return done;
  }

  return {
    readSecurityStatus: () => getBridge().security(),

    async loadNotebook() {
      const api = getBridge();
      const status = await api.security();
      if (status.locked) {
        unlocked = null;
        throw new NotebookLockedError();
      }
      // The document the unlock read is the one on disk: reading it again would decrypt the
      // whole file a second time and hold two copies of it while the page takes the second.
      if (unlocked) {
        const loaded = unlocked;
        unlocked = null;
        afterLoadOrSave();
        return loaded;
      }
      const loadStartedAt = Date.now();
      const stored = await api.load();
      const doc = normaliseNotebook(stored ?? welcomeNotebook());
      const notices = noticesOf(stored);
      afterLoadOrSave();
      return { doc, notices, needsSave: loadNeedsSave(stored, doc, notices, loadStartedAt) };
    },

    saveNotebook(notes, settings) {
      // Notes and settings are replaced, never changed in place, so the array's entries at
      // the call are the document as it was; their text is made when the save starts.
      return save({ notes: notes.slice(), settings });
    },

    idle() {
      return tail.then(() => undefined);
    },

    enableVaultEncryption(password, doc) {
      const copy = snapshotDocument(doc.notes, doc.settings);
      return enqueueVaultTask(() => getBridge().enableEncryption(password, copy));
    },

    unlockNotebook(password) {
      return enqueueVaultTask(async () => {
        const unlockStartedAt = Date.now();
        const stored: StoredNotebook = await getBridge().unlock(password);
        const doc = normaliseNotebook(stored);
        const notices = noticesOf(stored);
        // As for a load: a full encrypted save of what was just read would change nothing.
        unlocked = { doc, notices, needsSave: loadNeedsSave(stored, doc, notices, unlockStartedAt) };
      });
    },

    lockNotebook() {
      unlocked = null;
      return enqueueVaultTask(async () => {
        await getBridge().lock();
      });
    },

    changeVaultPassword(current, next) {
      return enqueueVaultTask(async () => {
        await getBridge().changePassword(current, next);
      });
    },

    fetchEncryptedBackup: () => enqueueVaultTask(() => getBridge().encryptedBackup()),
    fetchMigrationArchive: () => enqueueVaultTask(() => getBridge().migrationArchive()),
    cleanupVault: () => enqueueVaultTask(() => getBridge().cleanup()),

    downloadEncryptedBackup(envelope) {
      offerDownload(`Vellumry ${utcDate()}.qnotes`, JSON.stringify(envelope), 'application/json');
    },

    notebookFolder: async () => getBridge().folder(),

    onLocked(callback) {
      return present()?.onLocked(callback) ?? (() => undefined);
    },

    onSaveNotices(callback) {
      const bridge = present();
      if (!bridge?.onNotice) return () => undefined;
      return bridge.onNotice((payload) => {
        const notices = noticesOf(typeof payload === 'object' ? (payload as Pick<StoredNotebook, 'notices'> | null) : null);
        if (notices.length > 0) callback(notices);
      });
    },

    onLockRequest(callback) {
      return present()?.onLockRequest?.(callback) ?? (() => undefined);
    },

    updates() {
      const updates = present()?.updates;
      if (!updates) return null;
      return {
        ready: async () => {
          await updates.ready();
        },
        // In the queue: a save asked for earlier must not reach the disk after this one.
        install: (doc) => enqueueVaultTask(() => updates.install(doc)),
        onChanged: (callback) => updates.onChanged(callback),
      };
    },
  };
}

export const notebookStore: NotebookStore = createNotebookStore(bridge);
