// The notebook document as it is loaded, saved and handed to the native side.
// Members the page does not know are carried along unchanged (index signatures).

export type ViewMode = 'read' | 'write' | 'visual';
export type OpenIn = 'last' | 'per-note' | ViewMode;
export type Theme = 'dark' | 'light';

export interface Note {
  id: string;
  editId: string;
  title: string;
  folder: string;
  body: string;
  favorite: boolean;
  createdAt: number;
  updatedAt: number;
  deletedAt: number | null;
  [extra: string]: unknown;
}

export interface GraphPhysics {
  center: number;
  repel: number;
  link: number;
  distance: number;
}

export interface ShareRecord {
  id: string;
  key: string;
  version: number;
  expiresAt: number | null;
  sharedAt: number;
  editId: string;
}

/** Everything needed to reach one sync vault (the sync client reads and writes it). */
export interface SyncConnection {
  endpoint: string;
  token: string;
  vaultId: string;
  key: string;
  [member: string]: unknown;
}
export interface SyncState {
  versions: Record<string, unknown>;
  [member: string]: unknown;
}

export interface Settings {
  folders: string[];
  pristine: boolean;
  theme: Theme;
  view: ViewMode;
  openIn: OpenIn;
  noteViews: Record<string, ViewMode>;
  sidebarCollapsed: boolean;
  listCollapsed: boolean;
  selectedId: string | null;
  graphPhysics: GraphPhysics;
  sync: SyncConnection | null;
  disconnectedSync: SyncConnection | null;
  syncState: SyncState;
  lastSynced: number | null;
  shares: Record<string, ShareRecord>;
  [extra: string]: unknown;
}

export interface NotebookDocument {
  notes: Note[];
  settings: Settings;
  [extra: string]: unknown;
}

/** A change to the document: the current one in, the changed one out. */
export type DocumentUpdate = (current: NotebookDocument) => NotebookDocument;
