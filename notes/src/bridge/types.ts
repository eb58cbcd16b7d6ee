// The payloads that cross the bridge, and the two bridge objects the page uses: the
// notebook window's (`window.quorvale`) and each sticky-note window's (`window.vellumrySticky`).
// client.ts builds both over the shell's command call.

import type { NotebookDocument } from '../model/types';

/** A call's argument already written as JSON: the text, or its UTF-8 bytes in pieces that
 *  joined make the text (a large document keeps each note's bytes and encodes only the
 *  changed ones). */
export type JsonText = string | readonly Uint8Array[];

/** A function that ends a subscription; safe to call more than once, and before it is set up. */
export type Unsubscribe = () => void;

export interface SecurityStatus {
  enabled: boolean;
  locked: boolean;
  cleanupPending: boolean;
  archivedFiles: number;
}

export interface NotebookMoveResult {
  root: string;
  files: number;
  encrypted: boolean;
}

export interface ArchiveEntry {
  path: string;
  digest: string;
  bytes: string;
}

export interface ProtectedVaultEnvelope {
  kind: 'quorvale-protected-vault';
  version: 1;
  id: string;
  algorithm: 'AES-256-GCM';
  kdf: { name: 'PBKDF2'; hash: 'SHA-256'; iterations: number; salt: string };
  iv: string;
  ciphertext: string;
}

export interface LinkStartResult {
  code: string;
  expiresAt: number;
}

export type UpdatePhase =
  'idle' | 'unavailable' | 'checking' | 'available' | 'downloading' | 'ready' | 'installing' | 'current' | 'error' | (string & {});

export interface UpdateStatus {
  version: string;
  channel: string;
  phase: UpdatePhase;
  availableVersion: string | null;
  progress: number;
  message: string;
  queued: boolean;
}

/** Notebook window to one sticky window (`sticky_send`, delivered as "sticky:note"). */
export interface StickyNotePayload {
  id: string;
  title: string;
  body: string;
  theme: 'dark' | 'light';
  ack: number;
}

/** Sticky window to the notebook window ("sticky:edit"). */
export interface StickyEdit {
  id: string;
  body: string;
  seq: number;
}

export interface WindowControls {
  minimize(): Promise<null>;
  toggleMaximize(): Promise<null>;
  close(): Promise<null>;
  maximized(): Promise<boolean>;
  onMaximized(callback: (maximized: boolean) => void): Unsubscribe;
  /** The window is asked to close (title bar, window manager, end of session): the page
   *  finishes its pending save, then answers with `finishClose`. */
  onCloseRequest?(callback: () => void): Unsubscribe;
  /** Closes the window when `saved`; otherwise it stays open, showing why. */
  finishClose?(saved: boolean): Promise<null>;
}

export interface DeviceLinkBridge {
  start(): Promise<LinkStartResult>;
  wait(): Promise<string>;
  reopen(): Promise<null>;
  cancel(): Promise<null>;
}

export interface StickiesBridge {
  open(id: string): Promise<null>;
  restore(): Promise<string[]>;
  send(id: string, note: StickyNotePayload): Promise<null>;
  forget(id: string): Promise<null>;
  /** Settles once every sticky window has sent its last edit (or after a short wait). */
  flush?(): Promise<null>;
  onRequest(callback: (id: string) => void): Unsubscribe;
  onEdit(callback: (edit: StickyEdit) => void): Unsubscribe;
  onReveal(callback: (id: string) => void): Unsubscribe;
}

export interface UpdatesBridge {
  startup(): Promise<UpdateStatus | null>;
  status(): Promise<UpdateStatus>;
  check(): Promise<UpdateStatus>;
  download(): Promise<UpdateStatus>;
  queue(): Promise<UpdateStatus>;
  install(data: NotebookDocument | null): Promise<UpdateStatus>;
  ready(): Promise<null>;
  onChanged(callback: (status: UpdateStatus) => void): Unsubscribe;
}

/** A stored notebook as the native side answers it: with sentences about what it had to
 *  set aside while reading (a note file grown too long, sync settings it could not open). */
export type StoredNotebook = NotebookDocument & { notices?: unknown };

/** How a file the page offered for download ended ("download:done"). */
export type DownloadOutcome = { ok: true; folder: string; name: string } | { ok: false; name: string; error: string };

/** `window.quorvale`: frozen, as are its groups. Failed commands reject with Error(native text). */
export interface QuorvaleBridge {
  load(): Promise<StoredNotebook | null>;
  /** Saves the document written as JSON text (or its UTF-8 bytes, in pieces). */
  save(text: JsonText): Promise<null>;
  /** Lets the web process collect what the page no longer holds; absent outside the program. */
  releaseMemory?(): void;
  folder(): Promise<string>;
  revealFolder(): Promise<null>;
  readonly nativeTitleBar: boolean;
  chooseLocation(): Promise<string | null>;
  moveNotebook(data: NotebookDocument | null): Promise<NotebookMoveResult>;
  security(): Promise<SecurityStatus>;
  enableEncryption(password: string, data: NotebookDocument): Promise<SecurityStatus>;
  unlock(password: string): Promise<NotebookDocument>;
  lock(): Promise<null>;
  changePassword(current: string, next: string): Promise<null>;
  cleanup(): Promise<SecurityStatus>;
  encryptedBackup(): Promise<ProtectedVaultEnvelope>;
  migrationArchive(): Promise<ArchiveEntry[] | null>;
  onLocked(callback: () => void): Unsubscribe;
  /** "vault:notice": what a save set aside, as `{ notices: string[] }`. */
  onNotice?(callback: (payload: unknown) => void): Unsubscribe;
  /** Where the shell saved a download, or why it could not; absent where the engine shows it. */
  onDownload?(callback: (outcome: DownloadOutcome) => void): Unsubscribe;
  /** The session is locking ("vault:lock-request"): save what is on screen, then lock. */
  onLockRequest?(callback: () => void): Unsubscribe;
  readonly windowControls?: WindowControls;
  readonly deviceLink?: DeviceLinkBridge;
  readonly stickies?: StickiesBridge;
  readonly updates?: UpdatesBridge;
}

/** `window.vellumrySticky`: present only in a sticky-note window. */
export interface VellumryStickyBridge {
  ready(): Promise<null>;
  edit(body: string, seq: number): Promise<null>;
  reveal(): Promise<null>;
  close(): Promise<null>;
  pin(onTop: boolean): Promise<boolean>;
  pinned(): Promise<boolean>;
  onNote(callback: (note: StickyNotePayload) => void): Unsubscribe;
  /** The window manager asked to close the window: the page sends its last edit, then closes. */
  onCloseRequest?(callback: () => void): Unsubscribe;
  /** The notebook is about to save: the page sends its last edit, then calls `flushed`. */
  onFlushRequest?(callback: () => void): Unsubscribe;
  flushed?(): Promise<null>;
}
