import { describe, expect, it } from 'vitest';
import { isValidNote } from './normalise';
import { newNote, updateNote } from './noteEdits';
import type { Note } from './types';

describe('newNote and updateNote', () => {
  it('makes fresh ids and times and keeps id and createdAt on update', () => {
    const created = newNote();
    expect(created).toMatchObject({ title: 'Untitled', folder: 'Notes', body: '', favorite: false, deletedAt: null });
    expect(isValidNote(created)).toBe(true);
    expect(created.createdAt).toBe(created.updatedAt);
    const changed = updateNote(created, { id: 'other', createdAt: 0, title: 'New' } as Partial<Note>);
    expect(changed.id).toBe(created.id);
    expect(changed.createdAt).toBe(created.createdAt);
    expect(changed.title).toBe('New');
    expect(changed.editId).not.toBe(created.editId);
    expect(created.title).toBe('Untitled');
  });
});
