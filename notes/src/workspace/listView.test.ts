import { describe, expect, it } from 'vitest';
import { backlinksOf } from '../model/noteText';
import type { Note } from '../model/types';
import { filteredNotes, folderList, liveNotes, scopedNotes, tagList, type SortOrder } from './derive';
import { changedPositions, createBacklinks, createListView, createTagList, type ListInput } from './listView';

function note(i: number, changes: Partial<Note> = {}): Note {
  return {
    id: `id-${i}`,
    editId: `e-${i}`,
    title: `Note ${i % 7}`,
    folder: `Folder ${i % 3}`,
    body: `#tag${i % 4} text ${i} [[Note ${(i + 1) % 7}]]`,
    favorite: i % 5 === 0,
    createdAt: 1000 + i,
    // Ties on purpose: equal keys keep notebook order.
    updatedAt: 5000 + (i % 6),
    deletedAt: i % 9 === 0 ? 1 : null,
    ...changes,
  };
}

function expectedLists({ notes, storedFolders, scope, filter, sort }: ListInput) {
  const live = liveNotes(notes);
  const visible = filteredNotes(scopedNotes(notes, scope, sort), filter);
  const folders = folderList(storedFolders, live);
  return {
    live,
    folders,
    folderCounts: folders.map((folder) => live.filter((n) => n.folder === folder).length),
    favoriteCount: live.filter((n) => n.favorite).length,
    trashCount: notes.length - live.length,
    visible,
    visibleIds: visible.map((n) => n.id),
  };
}

/** Each edit replaces notes the way the workspace does: a new array with new note objects. */
const EDITS: [string, (notes: Note[], step: number) => Note[]][] = [
  [
    'typing in one note (newest, moves to the top)',
    (notes, step) => notes.map((n, i) => (i === 4 ? { ...n, body: `${n.body}x`, updatedAt: 9000 + step } : n)),
  ],
  [
    'typing in the note already on top',
    (notes, step) => notes.map((n, i) => (i === 4 ? { ...n, body: `${n.body}y`, updatedAt: 9500 + step } : n)),
  ],
  ['a tag typed into a note', (notes) => notes.map((n, i) => (i === 7 ? { ...n, body: `${n.body} #fresh` } : n))],
  ['renaming a note', (notes) => notes.map((n, i) => (i === 2 ? { ...n, title: 'Aardvark' } : n))],
  ['moving a note to another folder', (notes) => notes.map((n, i) => (i === 5 ? { ...n, folder: 'Folder new' } : n))],
  ['starring a note', (notes) => notes.map((n, i) => (i === 1 ? { ...n, favorite: !n.favorite } : n))],
  ['trashing a note', (notes) => notes.map((n, i) => (i === 3 ? { ...n, deletedAt: 7 } : n))],
  ['two notes changed at once', (notes, step) => notes.map((n, i) => (i === 8 || i === 11 ? { ...n, updatedAt: 100 + step + i } : n))],
  ['a note added', (notes) => [...notes, note(notes.length + 100)]],
  ['nothing changed', (notes) => notes],
];

describe('lists kept from one document to the next', () => {
  const scopes = ['all', 'favorites', 'trash', 'folder:Folder 1', 'tag:tag2', 'recent'];
  const cases = scopes.flatMap((scope) =>
    (['updated', 'title'] as SortOrder[]).flatMap((sort) => ['', 'note 1'].map((filter) => ({ scope, sort, filter }))),
  );

  it.each(cases)('equal the lists computed afresh after every kind of edit ($scope, $sort, "$filter")', ({ scope, sort, filter }) => {
    const derive = createListView();
    let notes = Array.from({ length: 40 }, (_, i) => note(i));
    const storedFolders = ['Stored'];
    expect(derive({ notes, storedFolders, scope, filter, sort })).toEqual(expectedLists({ notes, storedFolders, scope, filter, sort }));
    for (let step = 0; step < 3; step += 1) {
      for (const [name, edit] of EDITS) {
        notes = edit(notes, step);
        const input = { notes, storedFolders, scope, filter, sort };
        expect(derive(input), name).toEqual(expectedLists(input));
      }
    }
  });

  it('keeps the identity of what a keystroke did not change', () => {
    const derive = createListView();
    const notes = Array.from({ length: 20 }, (_, i) => note(i, { deletedAt: null, updatedAt: i }));
    const input = { notes, storedFolders: [], scope: 'all', filter: '', sort: 'updated' as SortOrder };
    const first = derive(input);
    const typed = notes.map((n, i) => (i === 19 ? { ...n, body: 'typed', updatedAt: 99 } : n));
    const second = derive({ ...input, notes: typed });
    expect(second.visibleIds).toBe(first.visibleIds); // already the newest: same order
    expect(second.folders).toBe(first.folders);
    expect(second.folderCounts).toBe(first.folderCounts);
    expect(second.visible[0].body).toBe('typed');
  });
});

describe('lists of the same notes under another filter, scope or sort', () => {
  it('list what a fresh derivation lists, and keep the live notes, folders and counts as they were', () => {
    const derive = createListView();
    const notes = Array.from({ length: 40 }, (_, i) => note(i));
    const storedFolders = ['Stored'];
    const first = derive({ notes, storedFolders, scope: 'all', filter: '', sort: 'updated' });
    const views: Omit<ListInput, 'notes' | 'storedFolders'>[] = [
      { scope: 'all', filter: 'n', sort: 'updated' },
      { scope: 'all', filter: 'note 1', sort: 'updated' },
      { scope: 'trash', filter: 'note 1', sort: 'updated' },
      { scope: 'tag:tag2', filter: '', sort: 'title' },
      { scope: 'all', filter: '', sort: 'updated' },
    ];
    for (const view of views) {
      const input = { notes, storedFolders, ...view };
      const lists = derive(input);
      expect(lists, JSON.stringify(view)).toEqual(expectedLists(input));
      expect(lists.live).toBe(first.live);
      expect(lists.folders).toBe(first.folders);
      expect(lists.folderCounts).toBe(first.folderCounts);
    }
  });
});

describe('changedPositions', () => {
  const notes = [note(1), note(2), note(3)];
  it.each<[string, Note[], number[] | null]>([
    ['the same notes', [...notes], []],
    ['one replaced', [notes[0], { ...notes[1] }, notes[2]], [1]],
    ['moved', [notes[1], notes[0], notes[2]], null],
    ['one added', [...notes, note(4)], null],
  ])('%s', (_, after, expected) => {
    expect(changedPositions(notes, after)).toEqual(expected);
  });
  it('gives up past the limit', () => {
    expect(
      changedPositions(
        notes,
        notes.map((n) => ({ ...n })),
        2,
      ),
    ).toBeNull();
  });
});

describe('tags and backlinks', () => {
  it('follow the notes as computed afresh, and keep their lists while typing changes neither', () => {
    const tagsOf = createTagList();
    const backlinks = createBacklinks(backlinksOf);
    let notes = Array.from({ length: 12 }, (_, i) => note(i, { deletedAt: null }));
    const tags = tagsOf(notes);
    const links = backlinks('id-1', 'Note 1', notes);
    expect(tags).toEqual(tagList(notes));
    expect(links).toEqual(backlinksOf({ id: 'id-1', title: 'Note 1' }, notes));

    notes = notes.map((n, i) => (i === 1 ? { ...n, body: `${n.body} more` } : n));
    expect(tagsOf(notes)).toBe(tags);
    expect(backlinks('id-1', 'Note 1', notes)).toBe(links);

    notes = notes.map((n, i) => (i === 3 ? { ...n, body: '#brandnew [[Note 1]]' } : n));
    expect(tagsOf(notes)).toEqual(tagList(notes));
    expect(backlinks('id-1', 'Note 1', notes)).toEqual(backlinksOf({ id: 'id-1', title: 'Note 1' }, notes));
  });
});
