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

/** Folder names as sent, and the folder a note named so is put in: never the notebook's own
 *  folder ".quorvale" nor a hidden one. */
export const FOLDER_NAMES: [string, string][] = [
  ['.quorvale', '_.quorvale'],
  ['.QUORVALE', '_.QUORVALE'],
  ['.quorvale/trash', '_.quorvale/trash'],
  ['.quorvale\\recovered', '_.quorvale\\recovered'],
  ['.hidden', '_.hidden'],
  ['..', '_..'],
  ['.', '_.'],
  ['Personal', 'Personal'],
  ['con', 'con'],
  ['/abs', '/abs'],
];
