// A well-formed note and a document around notes, for the model's tests.

import { defaultSettings } from './settings';
import type { Note, NotebookDocument, Settings } from './types';

export const ID = '0123abcd-4567-89AB-cdef-0123456789ab';

export function note(changes: Partial<Note> = {}): Note {
  return {
    id: ID,
    editId: 'e',
    title: 'T',
    folder: 'Notes',
    body: '',
    favorite: false,
    createdAt: 1,
    updatedAt: 1,
    deletedAt: null,
    ...changes,
  };
}

export function doc(notes: Note[], settings: Partial<Settings> = {}): NotebookDocument {
  return { notes, settings: { ...defaultSettings(), ...settings } };
}
