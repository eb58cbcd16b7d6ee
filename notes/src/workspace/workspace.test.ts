import { describe, expect, it } from 'vitest';
import { defaultSettings } from '../model/settings';
import type { Note } from '../model/types';
import { filteredNotes, folderList, folderTint, outline, scopedNotes, scopeHeading, tagList, wordCount } from './derive';
import { relativeDay, safeFileName } from '../lib/format';
import { saveFailureToast } from './workspaceTypes';
import { shortcutFor, type KeyLike } from './shortcuts';

let counter = 0;
function note(changes: Partial<Note>): Note {
  counter += 1;
  return {
    id: `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`,
    editId: 'e',
    title: 'T',
    folder: 'Notes',
    body: '',
    favorite: false,
    createdAt: 0,
    updatedAt: 0,
    deletedAt: null,
    ...changes,
  };
}

describe('visible list', () => {
  const now = 10 * 604_800_000;
  const notes = [
    note({ title: 'beta', folder: 'Ideas', body: '#plan go', updatedAt: now - 1, favorite: true }),
    note({ title: 'Alpha', folder: 'Work', body: 'İstanbul trip', updatedAt: now - 604_800_001 }),
    note({ title: 'gamma', folder: 'Ideas', updatedAt: now - 604_800_000 }),
    note({ title: 'trashed', folder: 'Ideas', body: '#plan', deletedAt: 1, updatedAt: now }),
    note({ title: 'Alpha', folder: 'Home', updatedAt: now - 1 }),
  ];
  const titles = (scope: string, filter = '', sort: 'updated' | 'title' = 'updated') =>
    filteredNotes(scopedNotes(notes, scope, sort, now), filter).map((n) => (n.folder === 'Home' ? 'Alpha (Home)' : n.title));

  it.each<[string, string, 'updated' | 'title', string[]]>([
    ['all', '', 'updated', ['beta', 'Alpha (Home)', 'gamma', 'Alpha']],
    // Equal titles keep notebook order.
    ['all', '', 'title', ['Alpha', 'Alpha (Home)', 'beta', 'gamma']],
    ['favorites', '', 'updated', ['beta']],
    ['recent', '', 'updated', ['beta', 'Alpha (Home)', 'gamma']],
    ['trash', '', 'updated', ['trashed']],
    ['folder:Ideas', '', 'title', ['beta', 'gamma']],
    ['tag:plan', '', 'updated', ['beta']],
    ['all', 'İSTANBUL', 'updated', ['Alpha']],
    ['all', 'ALPHA', 'title', ['Alpha', 'Alpha (Home)']],
    ['trash', 'nothing', 'updated', []],
  ])('scope %s, filter %j, sort %s', (scope, filter, sort, expected) => {
    expect(titles(scope, filter, sort)).toEqual(expected);
  });

  it('lists folders and tags of live notes, sorted by code unit', () => {
    const doc = { notes, settings: { ...defaultSettings(), folders: ['empty', 'Ideas'] } };
    const live = notes.filter((n) => n.deletedAt === null);
    expect(folderList(doc.settings.folders, live)).toEqual(['Home', 'Ideas', 'Work', 'empty']);
    expect(tagList(live)).toEqual(['plan']);
  });
});

describe('derived texts', () => {
  it.each<[string, string]>([
    ['all', 'All notes'],
    ['favorites', 'Favorites'],
    ['recent', 'Recent notes'],
    ['trash', 'Trash'],
    ['folder:A/B', 'A/B'],
    ['tag:x', '#x'],
  ])('scope heading of %s', (scope, heading) => {
    expect(scopeHeading(scope)).toBe(heading);
  });

  it.each<[string, number]>([
    ['', 0],
    [' \n\t ', 0],
    ['one  two\nthree', 3],
    ['  padded  ', 1],
    // The same spaces as `\s`: no-break and ideographic spaces part words, a zero-width one does not.
    ['a\u00a0b\u3000c\u2028d', 4],
    ['a\u200bb \ufeff', 1],
  ])('word count of %j', (body, count) => {
    expect(wordCount(body)).toBe(count);
  });

  it('outlines headings of levels 1 to 3 only', () => {
    expect(outline('# One\n####  four\n## Two **b**\r\ntext ## no\n###\tThree\n#\nnext')).toEqual([
      { level: 1, text: 'One' },
      { level: 2, text: 'Two **b**' },
      { level: 3, text: 'Three' },
    ]);
  });

  it.each<[string, number]>([
    ['a', 0],
    ['b', 1],
    ['c', 2],
    ['d', 3],
    ['e', 0],
    ['missing', -1],
  ])('folder tint of %s', (folder, tint) => {
    expect(folderTint(folder, ['a', 'b', 'c', 'd', 'e'])).toBe(tint);
  });

  it.each<[string, string]>([
    ['a<b>c:d"e/f\\g|h?i*j\u0001k', 'a-b-c-d-e-f-g-h-i-j-k'],
    ['name. . ', 'name'],
    ['...', 'Untitled'],
    ['x'.repeat(150), 'x'.repeat(100)],
  ])('safeFileName(%j)', (text, name) => {
    expect(safeFileName(text)).toBe(name);
  });

  it('relativeDay counts whole days', () => {
    const now = Date.UTC(2024, 5, 15, 12);
    expect(relativeDay(now - 1000, now)).toBe('Today');
    expect(relativeDay(now - 86_400_000, now)).toBe('Yesterday');
    expect(relativeDay(now - 2 * 86_400_000, now)).not.toMatch(/Today|Yesterday/);
  });

  it.each<[string, string]>([
    ['Invalid notebook.', 'Could not save your latest changes: Invalid notebook. Export a copy now.'],
    ['disk full', 'Could not save your latest changes: disk full. Export a copy now.'],
  ])('save failure toast for %j', (message, toast) => {
    expect(saveFailureToast(message)).toBe(toast);
  });
});

describe('shortcuts', () => {
  const key = (k: string, mods: Partial<KeyLike> = {}): KeyLike => ({
    key: k,
    ctrlKey: true,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    defaultPrevented: false,
    ...mods,
  });
  const context = { encrypted: false, noteSelected: true };

  it.each<[string, KeyLike, Partial<typeof context>, string | null]>([
    ['Ctrl+Shift+L encrypted', key('L', { shiftKey: true }), { encrypted: true }, 'lock'],
    ['Ctrl+Shift+L plain', key('L', { shiftKey: true }), {}, null],
    ['Ctrl+L', key('l'), { encrypted: true }, null],
    ['Ctrl+N', key('n'), {}, 'create'],
    ['Ctrl+Shift+N', key('N', { shiftKey: true }), {}, 'create'],
    ['Cmd+N', key('n', { ctrlKey: false, metaKey: true }), {}, 'create'],
    ['N without Ctrl', key('n', { ctrlKey: false }), {}, null],
    ['Ctrl+K', key('k'), {}, 'search'],
    ['Ctrl+Shift+P', key('P', { shiftKey: true }), {}, 'search'],
    ['Ctrl+,', key(','), {}, 'settings'],
    ['Ctrl+G', key('g'), {}, 'graph'],
    ['Ctrl+Alt+G', key('g', { altKey: true }), {}, null],
    ['Ctrl+S', key('s'), {}, 'sync'],
    ['Ctrl+S with Caps Lock', key('S'), {}, 'sync'],
    ['Ctrl+Shift+S', key('S', { shiftKey: true }), {}, null],
    ['Ctrl+\\', key('\\'), {}, 'focus-mode'],
    ['Ctrl+F', key('f'), {}, 'find'],
    ['Ctrl+F taken by the editor', key('f', { defaultPrevented: true }), {}, null],
    ['Ctrl+F without a note', key('f'), { noteSelected: false }, null],
    ['Ctrl+Shift+F', key('F', { shiftKey: true }), {}, null],
    ['Ctrl+H', key('h'), {}, 'replace'],
    ['Ctrl+X', key('x'), {}, null],
  ])('%s', (_, event, extra, action) => {
    expect(shortcutFor(event, { ...context, ...extra })).toBe(action);
  });
});
