import { describe, expect, it } from 'vitest';
import { noteFolderName, putInFolder, renameFolder, trashFolder } from './folders';
import { MAX_FOLDER } from './limits';
import { noteFromMarkdown, noteToMarkdown } from './noteMarkdown';
import { doc, FOLDER_NAMES, ID, note } from './noteFixture.test-support';

// Every path by which a folder gets its name (a synced note: sync/noteCrypto.test.ts): none may
// name the notebook's own folder or a hidden one.
describe('the folder a note is put in', () => {
  const paths: Record<string, (name: string) => string> = {
    'an imported note file': (name) => noteFromMarkdown('x.md', noteToMarkdown(note({ folder: name }))).folder,
    'a renamed folder': (name) => renameFolder(doc([note({ folder: 'Ideas' })]), 'Ideas', name).notes[0].folder,
    'a note moved to a folder': (name) => putInFolder(doc([note()], { selectedId: ID }), name, true).notes[0].folder,
  };
  for (const [path, put] of Object.entries(paths)) {
    it.each(FOLDER_NAMES)(`${path} named %j is put in %j`, (name, expected) => {
      expect(put(name)).toBe(expected);
    });
  }

  it('keeps a long name within the folder length, and maps a name once', () => {
    const long = `.${'a'.repeat(MAX_FOLDER - 1)}`;
    expect(noteFolderName(long)).toBe(`_.${'a'.repeat(MAX_FOLDER - 2)}`);
    expect(noteFolderName(noteFolderName('.x'))).toBe('_.x');
  });

  it('moving to a folder lists it, and only a move of the note changes a note', () => {
    const listed = putInFolder(doc([note()], { selectedId: ID, folders: ['Notes'] }), '.quorvale', false);
    expect(listed.settings.folders).toEqual(['Notes', '_.quorvale']);
    expect(listed.notes[0].folder).toBe('Notes');
  });
});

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
