import { describe, expect, it } from 'vitest';
import { renameFolder, trashFolder } from './folders';
import { doc, ID, note } from './noteFixture.test-support';

describe('folders', () => {
  const a = note({ id: ID.replace('0', '1'), folder: 'Ideas' });
  const b = note({ id: ID.replace('0', '2'), folder: 'Ideas', deletedAt: 7 });
  const c = note({ id: ID.replace('0', '3'), folder: 'Other' });

  it.each(['', 'Ideas'])('renaming to %j returns the same document', (to) => {
    const input = doc([a]);
    expect(renameFolder(input, 'Ideas', to)).toBe(input);
  });

  it('renaming moves live and trashed notes with new edit ids and lists the new name', () => {
    const result = renameFolder(doc([a, b, c], { folders: ['Ideas', 'Plans', 'Plans'] }), 'Ideas', 'Plans');
    expect(result.notes.map((n) => n.folder)).toEqual(['Plans', 'Plans', 'Other']);
    expect(result.notes[0].editId).not.toBe(a.editId);
    expect(result.notes[1].editId).not.toBe(b.editId);
    expect(result.notes[2]).toBe(c);
    expect(result.settings.folders).toEqual(['Plans']);
    expect(result.settings.pristine).toBe(false);
    expect(renameFolder(doc([]), 'X', 'Y').settings.folders).toEqual(['Y']);
  });

  it('trashing keeps the folder of each note and leaves trashed ones alone', () => {
    const result = trashFolder(doc([a, b, c], { folders: ['Ideas'] }), 'Ideas');
    expect(result.notes[0].folder).toBe('Ideas');
    expect(result.notes[0].deletedAt).toEqual(expect.any(Number));
    expect(result.notes[1]).toBe(b);
    expect(result.notes[2]).toBe(c);
    expect(result.settings.folders).toEqual([]);
    expect(result.settings.pristine).toBe(false);
  });
});
