// The dialogs' names, and what the workspace hands the dialog host.

import type { DeviceLinkBridge, SecurityStatus } from '../bridge/types';
import type { DocumentUpdate, Note, NotebookDocument, SyncConnection } from '../model/types';
import type { SyncProgress } from '../sync/syncPass';
import type { SyncStatus } from '../sync/syncStatus';
import type { ImportSource } from './ImportPicker';
import type { NotebookLocation } from './settings/useNotebookMove';

export type DialogName = 'search' | 'settings' | 'folder' | 'move' | 'rename-folder' | 'delete-folder' | 'import' | 'sync' | 'security';

/** The sync client's values and operations, for the sync dialog. */
export interface SyncValues {
  connected: boolean;
  status: SyncStatus;
  error: string;
  /** A connect is running. */
  busy: boolean;
  /** What the running pass is doing; null when none runs. */
  progress: SyncProgress | null;
  syncNow(): void;
  /** Stops the running pass, keeping what it synced so far. */
  stopSync(): void;
  connection: SyncConnection | null;
  disconnectedSync: SyncConnection | null;
  lastSynced: number | null;
  connect(kit: string): Promise<void>;
  disconnect(): void;
  forgetKit(): void;
  notify(text: string): void;
  /** The native device link; absent outside the desktop program. */
  deviceLink?: DeviceLinkBridge;
}

/** The palette's query, kept by the workspace as its list filter, and what choosing a result does. */
export interface SearchValues {
  query: string;
  changeQuery(query: string): void;
  choose(id: string): void;
}

/** What the settings dialog shows and starts beyond the notebook's own settings. */
export interface SettingsValues {
  security: SecurityStatus;
  notebookFolder: string;
  location: NotebookLocation;
  exportNotes(): void;
  installUpdate(): void;
}

export interface DialogHostProps {
  /** The open dialog; the workspace passes null while it is "security". */
  dialog: DialogName | null;
  close(): void;
  open(dialog: DialogName): void;
  notebook: NotebookDocument;
  change(update: DocumentUpdate): void;
  /** The newest document, for a move that must send the latest notes. */
  current(): NotebookDocument | null;
  selected: Note | null;
  live: readonly Note[];
  folders: readonly string[];
  search: SearchValues;
  folderTarget: string;
  folderCount: number;
  renameFolder(from: string, to: string): void;
  deleteFolder(name: string): void;
  move(name: string): void;
  pickImport(source: ImportSource): void;
  importing: boolean;
  settings: SettingsValues;
  folderMoved(root: string, encrypted: boolean): void;
  sync: SyncValues;
}
