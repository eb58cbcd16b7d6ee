// The entries of the workspace's context menu for a note or a folder.

import {
  ArrowDownToLine,
  Copy,
  FilePlus,
  FileText,
  FolderInput,
  FolderPen,
  FolderX,
  Pencil,
  Star,
  StarOff,
  StickyNote,
  Trash2,
  Undo2,
} from 'lucide-react';
import type { MenuEntry } from '../ui/ContextMenu';
import type { Note } from '../model/types';
import { errorText } from '../store/notebookStore';
import { exportNote } from '../transfer/exportNotebook';
import type { ContextTarget, WorkspaceActions } from './workspaceTypes';

const ICON = 15;

export interface EntryDeps {
  notes: readonly Note[];
  actions: WorkspaceActions;
  /** Present when the native side offers sticky notes. */
  openSticky?(id: string): Promise<unknown>;
}

function folderEntries(folder: string, actions: WorkspaceActions): MenuEntry[] {
  return [
    { label: 'New note here', icon: <FilePlus size={ICON} />, select: () => actions.createNote('Untitled', folder) },
    {
      label: 'Rename folder…',
      icon: <FolderPen size={ICON} />,
      select: () => actions.openFolderDialog('rename-folder', folder),
    },
    {
      label: 'Delete folder…',
      icon: <FolderX size={ICON} />,
      danger: true,
      select: () => actions.openFolderDialog('delete-folder', folder),
    },
  ];
}

function noteEntries(note: Note, { actions, openSticky }: EntryDeps): MenuEntry[] {
  const open: MenuEntry = { label: 'Open', icon: <FileText size={ICON} />, select: () => actions.openNote(note.id) };
  if (note.deletedAt !== null) {
    return [open, { label: 'Restore note', icon: <Undo2 size={ICON} />, select: () => actions.restoreNote(note.id) }];
  }
  const entries: MenuEntry[] = [
    open,
    { label: 'Rename', icon: <Pencil size={ICON} />, select: () => actions.rename(note) },
    { label: 'Duplicate', icon: <Copy size={ICON} />, select: () => actions.duplicateNote(note) },
  ];
  if (openSticky) {
    entries.push({
      label: 'Open as sticky note',
      icon: <StickyNote size={ICON} />,
      select: () =>
        void openSticky(note.id).catch((error: unknown) =>
          actions.showToast(errorText(error, 'This note could not be opened as a sticky note.')),
        ),
    });
  }
  entries.push(
    note.favorite
      ? {
          label: 'Remove from favorites',
          icon: <StarOff size={ICON} />,
          select: () => actions.changeNote(note.id, { favorite: false }),
        }
      : {
          label: 'Add to favorites',
          icon: <Star size={ICON} />,
          select: () => actions.changeNote(note.id, { favorite: true }),
        },
    {
      label: 'Move to folder…',
      icon: <FolderInput size={ICON} />,
      select: () => {
        actions.openNote(note.id);
        actions.ui({ type: 'dialog', dialog: 'move' });
      },
    },
    { label: 'Export Markdown', icon: <ArrowDownToLine size={ICON} />, select: () => exportNote(note, actions.showToast) },
    {
      label: 'Move to Trash',
      icon: <Trash2 size={ICON} />,
      danger: true,
      select: () => actions.trashNote(note.id),
    },
  );
  return entries;
}

/** A note that no longer exists gives no entries. */
export function contextEntries(target: ContextTarget, deps: EntryDeps): MenuEntry[] {
  if (target.kind === 'folder') return folderEntries(target.id, deps.actions);
  const note = deps.notes.find((candidate) => candidate.id === target.id);
  return note ? noteEntries(note, deps) : [];
}
