// Renaming a folder and moving a folder's notes to the trash.

import { unique } from '../lib/unique';
import { updateNote } from './noteEdits';
import type { NotebookDocument } from './types';

export function renameFolder(doc: NotebookDocument, from: string, to: string): NotebookDocument {
  if (to === '' || to === from) return doc;
  const notes = doc.notes.map((note) => (note.folder === from ? updateNote(note, { folder: to }) : note));
  const folders = unique([...doc.settings.folders.map((name) => (name === from ? to : name)), to]);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: false } };
}

export function trashFolder(doc: NotebookDocument, folder: string): NotebookDocument {
  const now = Date.now();
  const notes = doc.notes.map((note) => (note.folder === folder && note.deletedAt === null ? updateNote(note, { deletedAt: now }) : note));
  const folders = doc.settings.folders.filter((name) => name !== folder);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: false } };
}
