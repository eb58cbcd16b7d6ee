// Notes from a backup join the notebook without changing any note already there: a note
// that differs from its current version comes back as a restored copy beside it.

import { cutUnits } from '../lib/cutUnits';
import { MAX_DATE_MS, MAX_NOTES } from '../model/limits';
import { isValidNote } from '../model/normalise';
import { newNote } from '../model/noteEdits';
import type { Note, NotebookDocument } from '../model/types';

export const INVALID_BACKUP = 'This backup contains invalid notes. Nothing was imported.';
export const BACKUP_TOO_MANY = 'Importing this backup would exceed the local note limit.';

/** A note the plain notebook can also write: its creation date names a real day. */
function isWritableNote(value: unknown): value is Note {
  return isValidNote(value) && Math.abs(value.createdAt) <= MAX_DATE_MS;
}

/** The backup's notes, or the sentence that explains why none can be imported. */
export function backupNotes(payload: unknown, currentCount: number): Note[] {
  const vault = typeof payload === 'object' && payload !== null ? (payload as { vault?: unknown }).vault : undefined;
  const notes = typeof vault === 'object' && vault !== null ? (vault as { notes?: unknown }).notes : undefined;
  if (!Array.isArray(notes) || !notes.every(isWritableNote)) throw new Error(INVALID_BACKUP);
  if (currentCount + notes.length > MAX_NOTES) throw new Error(BACKUP_TOO_MANY);
  return notes;
}

export function mergeRestoredCopies(doc: NotebookDocument, backup: readonly Note[]): NotebookDocument {
  const byId = new Map(doc.notes.map((note) => [note.id, note]));
  const added: Note[] = [];
  for (const note of backup) {
    const existing = byId.get(note.id);
    if (!existing) {
      added.push(note);
      byId.set(note.id, note);
    } else if (existing.editId !== note.editId) {
      const copy = newNote(`${cutUnits(note.title, 170)} (restored copy)`, note.folder, note.body);
      copy.favorite = note.favorite;
      copy.deletedAt = note.deletedAt;
      added.push(copy);
    }
  }
  return { notes: [...doc.notes, ...added], settings: { ...doc.settings, pristine: false } };
}
