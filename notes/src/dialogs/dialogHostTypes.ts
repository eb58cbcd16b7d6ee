// The dialogs' names, and what the workspace hands the dialog host.

import type { DeviceLinkBridge, SecurityStatus } from '../bridge/types';
import type { DocumentUpdate, Note, NotebookDocument, SyncConnection } from '../model/types';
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
  syncNow(): void;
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
  query: string;
  changeQuery(query: string): void;
  choose(id: string): void;
  folderTarget: string;
  folderCount: number;
  renameFolder(from: string, to: string): void;
  deleteFolder(name: string): void;
  move(name: string): void;
  pickImport(source: ImportSource): void;
  importing: boolean;
  exportNotes(): void;
  showToast(text: string): void;
  notebookFolder: string;
  location: NotebookLocation;
  folderMoved(root: string, encrypted: boolean): void;
  security: SecurityStatus;
  installUpdate(): void;
  sync: SyncValues;
}
