// The workspace's shared vocabulary: the texts it shows, its timings, and the names the
// panels and the workspace pass between them.

import type { DialogName } from '../dialogs/dialogHostTypes';
import { MAX_NOTES } from '../model/limits';
import type { Note, Settings, ViewMode } from '../model/types';
import type { SortOrder } from './derive';

export const TOAST_MS = 5_000;
/** A notice says that something was done, or that something failed. */
export type ToastTone = 'done' | 'failure';
export interface ToastNotice {
  text: string;
  tone: ToastTone;
}
export type ShowToast = (text: string, tone?: ToastTone) => void;
export const IDLE_LOCK_MS = 300_000;
export const IDLE_CHECK_MS = 15_000;
export const SAVED = 'Saved on this device';
export const SAVING = 'Saving…';
export const SAVE_FAILED = 'Could not save';

/** The workspace refuses to add notes past the notebook's limit instead of letting every save fail. */
export const NOTEBOOK_FULL = 'This notebook already holds 10,000 notes, the most it can keep, so no note was added.';

export function hasRoomForNote(count: number): boolean {
  return count < MAX_NOTES;
}

export function saveFailureToast(message: string): string {
  const trimmed = message.endsWith('.') ? message.slice(0, -1) : message;
  return `Could not save your latest changes: ${trimmed}. Export a copy now.`;
}

export type GraphMode = 'all' | 'local' | null;

export interface ContextTarget {
  kind: 'note' | 'folder';
  id: string;
  position: { x: number; y: number };
}

/**
 * Something to focus or scroll to once the element that takes it is on the page: the
 * note's title, the editor's search panel, or a heading of the note.
 */
export type FocusRequest = { kind: 'title' } | { kind: 'find'; query: string; replace: boolean } | { kind: 'heading'; slug: string };

/** The workspace's own state beside the notebook document. */
export interface UiState {
  /** "all", "favorites", "recent", "trash", "folder:<name>" or "tag:<name>". */
  scope: string;
  filter: string;
  sort: SortOrder;
  dialog: DialogName | null;
  /** The folder a folder dialog acts on. */
  dialogFolder: string;
  inspectorShown: boolean;
  drawerOpen: boolean;
  /** On narrow windows, the note instead of the list. */
  notePane: boolean;
  focusMode: boolean;
  outlineTab: boolean;
  noteMenuOpen: boolean;
  contextTarget: ContextTarget | null;
  findBarOpen: boolean;
  graphMode: GraphMode;
  focusRequest: FocusRequest | null;
}

export type UiAction =
  | { type: 'scope'; scope: string }
  | { type: 'filter'; filter: string }
  | { type: 'sort'; sort: SortOrder }
  | { type: 'dialog'; dialog: DialogName | null; folder?: string }
  | { type: 'search' }
  | { type: 'inspector'; shown: boolean }
  | { type: 'drawer'; open: boolean }
  | { type: 'note-pane'; shown: boolean }
  | { type: 'back-to-notes' }
  | { type: 'focus-mode'; on?: boolean }
  | { type: 'outline-tab'; on: boolean }
  | { type: 'note-menu'; open: boolean }
  | { type: 'context'; target: ContextTarget | null }
  | { type: 'find-bar'; open: boolean }
  | { type: 'graph'; mode: GraphMode }
  | { type: 'toggle-graph' }
  | { type: 'local-graph' }
  /** The graph stays open on a note that the list must show. */
  | { type: 'graph-stay' }
  | { type: 'note-opened' }
  | { type: 'note-created'; folder: string }
  | { type: 'note-duplicated' }
  | { type: 'rename' }
  | { type: 'selection-changed' }
  | { type: 'request-focus'; request: FocusRequest }
  | { type: 'focus-done'; request: FocusRequest };

/** What the panels may do: one object, built once, so that it never makes a panel render. */
export interface WorkspaceActions {
  ui(action: UiAction): void;
  showToast: ShowToast;
  clearToast(): void;
  selectScope(scope: string): void;
  openNote(id: string): void;
  /** Selects the note without leaving the graph or changing the panes. */
  selectOnly(id: string): void;
  createNote(title?: string, folder?: string): void;
  changeSettings(changes: Partial<Settings>): void;
  changeNote(id: string, changes: Partial<Note>): void;
  changeSelected(changes: Partial<Note>): void;
  duplicateNote(note: Note): void;
  trashNote(id: string): void;
  restoreNote(id: string): void;
  setView(view: ViewMode): void;
  openLink(target: string): void;
  showHeading(text: string): void;
  rename(note: Note): void;
  findInNote(): void;
  findAndReplace(query?: string): void;
  lockNotebook(): void;
  syncNow(): void;
  openFolderDialog(dialog: DialogName, folder: string): void;
  /** Present only when the window offers sticky notes. */
  openSticky?(id: string): void;
}
