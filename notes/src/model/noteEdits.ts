// A new note, and a changed copy of one: every change gets a new edit id and time.

import { randomId } from './ids';
import type { Note } from './types';

export function newNote(title = 'Untitled', folder = 'Notes', body = ''): Note {
  const now = Date.now();
  return {
    id: randomId(),
    editId: randomId(),
    title,
    folder,
    body,
    favorite: false,
    createdAt: now,
    updatedAt: now,
    deletedAt: null,
  };
}

export function updateNote(note: Note, changes: Partial<Note>): Note {
  return {
    ...note,
    ...changes,
    id: note.id,
    createdAt: note.createdAt,
    editId: randomId(),
    updatedAt: Date.now(),
  };
}
