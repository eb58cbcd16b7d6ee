// Naming a folder, renaming one and moving a folder's notes to the trash.

import { cutUnits } from '../lib/cutUnits';
import { unique } from '../lib/unique';
import { MAX_FOLDER } from './limits';
import { updateNote } from './noteEdits';
import type { NotebookDocument } from './types';

/**
 * The folder a note may be put in, whoever names it (the user, an import, a synced device): a
 * name starting with "." gets "_" put before it. Such folders hold the notebook's own files
 * (".quorvale") or are hidden; the native side maps the folder of each note file the same way.
 */
export function noteFolderName(name: string): string {
  return name.startsWith('.') ? cutUnits(`_${name}`, MAX_FOLDER) : name;
}

export function renameFolder(doc: NotebookDocument, from: string, named: string): NotebookDocument {
  const to = noteFolderName(named);
  if (to === '' || to === from) return doc;
  const notes = doc.notes.map((note) => (note.folder === from ? updateNote(note, { folder: to }) : note));
  const folders = unique([...doc.settings.folders.map((name) => (name === from ? to : name)), to]);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: false } };
}

/** Puts the selected note in the folder (when `movingNote`), and lists the folder either way. */
export function putInFolder(doc: NotebookDocument, named: string, movingNote: boolean): NotebookDocument {
  const name = noteFolderName(named);
  const selectedId = doc.settings.selectedId;
  const notes =
    movingNote && selectedId !== null
      ? doc.notes.map((note) => (note.id === selectedId ? updateNote(note, { folder: name }) : note))
      : doc.notes;
  const folders = unique([...doc.settings.folders, name]);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: movingNote ? false : doc.settings.pristine } };
}

export function trashFolder(doc: NotebookDocument, folder: string): NotebookDocument {
  const now = Date.now();
  const notes = doc.notes.map((note) => (note.folder === folder && note.deletedAt === null ? updateNote(note, { deletedAt: now }) : note));
  const folders = doc.settings.folders.filter((name) => name !== folder);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: false } };
}
