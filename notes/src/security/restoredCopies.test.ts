import { describe, expect, it } from 'vitest';
import { newNote } from '../model/noteEdits';
import { defaultSettings } from '../model/settings';
import type { Note, NotebookDocument } from '../model/types';
import { BACKUP_TOO_MANY, backupNotes, INVALID_BACKUP, mergeRestoredCopies } from './restoredCopies';

const doc = (notes: Note[]): NotebookDocument => ({ notes, settings: { ...defaultSettings(), pristine: true } });

describe('restored-copy merge', () => {
  const current = newNote('Plan', 'Ideas', 'today');
  const cases: { name: string; backup: Note[]; titles: string[] }[] = [
    { name: 'the same edit changes nothing', backup: [{ ...current }], titles: ['Plan'] },
    {
      name: 'a different edit comes back beside it',
      backup: [{ ...current, editId: 'older', body: 'yesterday' }],
      titles: ['Plan', 'Plan (restored copy)'],
    },
    { name: 'an unknown note is added as it was', backup: [{ ...newNote('Elsewhere'), favorite: true }], titles: ['Plan', 'Elsewhere'] },
    {
      name: 'long titles are cut before the suffix',
      backup: [{ ...current, editId: 'x', title: 'T'.repeat(200) }],
      titles: ['Plan', `${'T'.repeat(170)} (restored copy)`],
    },
  ];
  it.each(cases)('$name', ({ backup, titles }) => {
    const merged = mergeRestoredCopies(doc([current]), backup);
    expect(merged.notes.map((note) => note.title)).toEqual(titles);
    expect(merged.notes[0]).toBe(current);
    expect(merged.settings.pristine).toBe(false);
  });

  it("keeps a restored copy's folder, body, favourite and trash state under a new id", () => {
    const old = { ...current, editId: 'older', body: 'yesterday', favorite: true, deletedAt: 42 };
    const copy = mergeRestoredCopies(doc([current]), [old]).notes[1];
    expect(copy).toMatchObject({ folder: 'Ideas', body: 'yesterday', favorite: true, deletedAt: 42 });
    expect(copy.id).not.toBe(current.id);
  });
});

describe('backup notes', () => {
  const note = newNote('A');
  const cases: { name: string; payload: unknown; count: number; error?: string }[] = [
    { name: '9,989 + 11 fits', payload: { vault: { notes: Array.from({ length: 11 }, () => newNote()) } }, count: 9_989 },
    {
      name: '9,990 + 11 does not',
      payload: { vault: { notes: Array.from({ length: 11 }, () => newNote()) } },
      count: 9_990,
      error: BACKUP_TOO_MANY,
    },
    { name: 'no notes array', payload: { vault: {} }, count: 0, error: INVALID_BACKUP },
    { name: 'an invalid note', payload: { vault: { notes: [{ ...note, favorite: 'yes' }] } }, count: 0, error: INVALID_BACKUP },
    {
      name: 'a creation date no plain notebook can write',
      payload: { vault: { notes: [{ ...note, createdAt: 8_640_000_000_000_001 }] } },
      count: 0,
      error: INVALID_BACKUP,
    },
  ];
  it.each(cases)('$name', ({ payload, count, error }) => {
    if (error) expect(() => backupNotes(payload, count)).toThrow(error);
    else expect(backupNotes(payload, count)).toHaveLength(11);
  });
});
