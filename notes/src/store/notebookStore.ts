// The page's only way to the notebook. Writes go through one strictly ordered queue:
// a task starts only after every earlier task has settled, and a failure reaches only the
// caller of that task.

import type {
  ArchiveEntry,
  ProtectedVaultEnvelope,
  QuorvaleBridge,
  SecurityStatus,
  StoredNotebook,
  Unsubscribe,
  UpdateStatus,
} from '../bridge/types';
import { normaliseNotebook } from '../model/notes';
import type { Note, NotebookDocument, Settings } from '../model/types';
import { welcomeNotebook } from '../model/welcome';
import { offerDownload, utcDate } from '../lib/download';

export const LOCKED_MESSAGE = 'Unlock your notebook to continue.';

export class NotebookLockedError extends Error {
  constructor() {
    super(LOCKED_MESSAGE);
    this.name = 'NotebookLockedError';
  }
}

export function bridge(): QuorvaleBridge {
  const found = window.quorvale;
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
}

/** The sentences in a `notices` member: a load's answer, or a save's "vault:notice" event. */
function noticesOf(stored: Pick<StoredNotebook, 'notices'> | null): string[] {
  const notices = stored?.notices;
  return Array.isArray(notices) ? notices.filter((notice): notice is string => typeof notice === 'string') : [];
}

export interface NotebookStore {
  readSecurityStatus(): Promise<SecurityStatus>;
  loadNotebook(): Promise<LoadedNotebook>;
  saveNotebook(notes: readonly Note[], settings: Settings): Promise<void>;
  enableVaultEncryption(password: string, doc: NotebookDocument): Promise<SecurityStatus>;
  unlockNotebook(password: string): Promise<NotebookDocument>;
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

function startNow<T>(task: () => Promise<T>): Promise<T> {
  try {
    return task();
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Builds a store over a bridge getter; the page uses the one store below. */
export function createNotebookStore(getBridge: () => QuorvaleBridge): NotebookStore {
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

  function enqueueVaultTask<T>(task: () => Promise<T>): Promise<T> {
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

  return {
    readSecurityStatus: () => getBridge().security(),

    async loadNotebook() {
      const api = getBridge();
      const status = await api.security();
      if (status.locked) throw new NotebookLockedError();
      const stored = await api.load();
      return { doc: normaliseNotebook(stored ?? welcomeNotebook()), notices: noticesOf(stored) };
    },

    saveNotebook(notes, settings) {
      const copy = snapshotDocument(notes, settings);
      return enqueueVaultTask(async () => {
        await getBridge().save(copy);
      });
    },

    enableVaultEncryption(password, doc) {
      const copy = snapshotDocument(doc.notes, doc.settings);
      return enqueueVaultTask(() => getBridge().enableEncryption(password, copy));
    },

    unlockNotebook(password) {
      return enqueueVaultTask(async () => normaliseNotebook(await getBridge().unlock(password)));
    },

    lockNotebook() {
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

    updates() {
      const updates = present()?.updates;
      if (!updates) return null;
      return {
        ready: async () => {
          await updates.ready();
        },
        install: (doc) => updates.install(doc),
        onChanged: (callback) => updates.onChanged(callback),
      };
    },
  };
}

export const notebookStore: NotebookStore = createNotebookStore(bridge);
