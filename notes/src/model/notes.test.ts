import { describe, expect, it } from 'vitest';
import {
  plainTextExcerpt,
  clampGraphPhysics,
  defaultSettings,
  detachSync,
  findLinkedNote,
  isValidNote,
  linkTitle,
  linksTo,
  newNote,
  normaliseNotebook,
  noteFromMarkdown,
  noteLinks,
  noteTags,
  noteToMarkdown,
  plainText,
  READ_FAILURE,
  renameFolder,
  selectNote,
  setNoteView,
  taskAt,
  toggleTask,
  trashFolder,
  updateNote,
} from './notes';
import { findMatches, textMatcher } from './textSearch';
import type { Note, NotebookDocument, Settings } from './types';
import { welcomeNotebook } from './welcome';

const ID = '0123abcd-4567-89AB-cdef-0123456789ab';

function note(changes: Partial<Note> = {}): Note {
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

function doc(notes: Note[], settings: Partial<Settings> = {}): NotebookDocument {
  return { notes, settings: { ...defaultSettings(), ...settings } };
}

describe('isValidNote', () => {
  const emoji = '\u{1F600}';
  it.each<[string, unknown, boolean]>([
    ['a well-formed note', note(), true],
    ['an upper- and lower-case hexadecimal id', note({ id: 'ABCDEF01-2345-6789-abcd-ef0123456789' }), true],
    ['an id of 35 characters', note({ id: ID.slice(1) }), false],
    ['an id of 37 characters', note({ id: `${ID}a` }), false],
    ['an id holding "g"', note({ id: `g${ID.slice(1)}` }), false],
    ['a title of 200 units', note({ title: 'x'.repeat(200) }), true],
    ['a title of 201 units', note({ title: 'x'.repeat(201) }), false],
    ['a body of 500,000 units', note({ body: 'x'.repeat(500_000) }), true],
    ['a body of 500,000 units and one emoji', note({ body: 'x'.repeat(499_999) + emoji }), false],
    ['a folder of 101 units', note({ folder: 'f'.repeat(101) }), false],
    ['an editId of 81 units', note({ editId: 'e'.repeat(81) }), false],
    ['createdAt as digits in quotes', { ...note(), createdAt: '12' }, false],
    ['updatedAt not finite', note({ updatedAt: Number.POSITIVE_INFINITY }), false],
    ['no deletedAt', (({ deletedAt: _, ...rest }) => rest)(note()), false],
    ['deletedAt a number', note({ deletedAt: 5 }), true],
    ['favorite as text', { ...note(), favorite: 'true' }, false],
    ['null', null, false],
    ['an array', [note()], false],
  ])('%s', (_, value, valid) => {
    expect(isValidNote(value)).toBe(valid);
  });
});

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

describe('settings operations', () => {
  it.each<[string, Partial<Settings>, string | null, string]>([
    ['a fixed openIn wins', { openIn: 'visual', view: 'read', noteViews: { [ID]: 'write' } }, ID, 'visual'],
    ['per-note uses the remembered view', { openIn: 'per-note', view: 'read', noteViews: { [ID]: 'write' } }, ID, 'write'],
    ['per-note without a memory keeps the view', { openIn: 'per-note', view: 'visual' }, ID, 'visual'],
    ['last keeps the view', { openIn: 'last', view: 'write', noteViews: { [ID]: 'read' } }, ID, 'write'],
    ['clearing the selection', { openIn: 'read', view: 'write' }, null, 'read'],
  ])('selectNote: %s', (_, settings, id, view) => {
    const result = selectNote({ ...defaultSettings(), ...settings }, id);
    expect(result.selectedId).toBe(id);
    expect(result.view).toBe(view);
  });

  it('setNoteView remembers at most 500 notes and forgets the oldest', () => {
    const noteViews: Settings['noteViews'] = {};
    for (let i = 0; i < 500; i += 1) noteViews[`n${i}`] = 'read';
    const result = setNoteView({ ...defaultSettings(), noteViews, selectedId: 'new' }, 'write');
    const keys = Object.keys(result.noteViews);
    expect(keys).toHaveLength(500);
    expect(keys[0]).toBe('n1');
    expect(keys.at(-1)).toBe('new');
    expect(result.view).toBe('write');
  });

  it('setNoteView moves a re-used note to the end and without a selection only changes the view', () => {
    const settings = { ...defaultSettings(), noteViews: { a: 'read', b: 'read' } as Settings['noteViews'], selectedId: 'a' };
    expect(Object.keys(setNoteView(settings, 'visual').noteViews)).toEqual(['b', 'a']);
    const none = setNoteView({ ...settings, selectedId: null }, 'write');
    expect(none.noteViews).toBe(settings.noteViews);
    expect(none.view).toBe('write');
  });

  it.each<[string, unknown, object]>([
    ['out of range and text values', { center: 5, distance: 10, repel: '2' }, { center: 3, repel: 1, link: 1, distance: 20 }],
    ['not finite and negative', { link: Number.NaN, repel: -1, distance: 1e9 }, { center: 1, repel: 0, link: 1, distance: 300 }],
    ['not an object', 'x', { center: 1, repel: 1, link: 1, distance: 70 }],
    ['extra members are dropped, steps not applied', { center: 1.01, extra: 1 }, { center: 1.01, repel: 1, link: 1, distance: 70 }],
  ])('clampGraphPhysics: %s', (_, value, expected) => {
    expect(clampGraphPhysics(value)).toEqual(expected);
  });

  it('detachSync keeps the connection for a reconnect', () => {
    const sync = { endpoint: 'https://sync.example', token: 't', vaultId: 'v', key: 'k' };
    const settings = { ...defaultSettings(), sync, syncState: { versions: { a: 1 } }, lastSynced: 5 };
    expect(detachSync(settings)).toMatchObject({ sync: null, disconnectedSync: sync, syncState: { versions: {} }, lastSynced: null });
    const older = { ...sync, vaultId: 'old' };
    expect(detachSync({ ...defaultSettings(), disconnectedSync: older }).disconnectedSync).toBe(older);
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

describe('tags and links', () => {
  it.each<[string, string[]]>([
    ['#Idea and #idea, #idea', ['Idea', 'idea']],
    ['# Heading\n## Plan', []],
    ['a#b', []],
    ['#a/b-c_d', ['a/b-c_d']],
    ['line\n#first\u00a0#second\t#ünïcode #日本 #42', ['first', 'second', 'ünïcode', '日本', '42']],
    ['`#code` #x', ['x']],
  ])('noteTags(%j)', (text, tags) => {
    expect(noteTags(text)).toEqual(tags);
  });

  it.each<[string, string[]]>([
    ['[[A]] and [[B|label]] and [[A]]', ['A', 'B']],
    ['`[[A]]` and\n```\n[[B]]\n```\n[[C]]', ['C']],
    ['[[ A |b]]', ['A']],
    ['[[]] [[|x]] [[a]b]]', []],
  ])('noteLinks(%j)', (text, links) => {
    expect(noteLinks(text)).toEqual(links);
  });

  it.each<[string, string]>([
    ['Folder/Note.md#Part', 'Note'],
    [' Plan ^block', 'Plan'],
    ['a/b/C.MD', 'C'],
    ['#Only heading', ''],
  ])('linkTitle(%j) = %j', (target, title) => {
    expect(linkTitle(target)).toBe(title);
  });

  it('findLinkedNote prefers the whole target, then its link title', () => {
    const garden = note({ title: 'idea garden' });
    const whole = note({ title: 'Projects/Idea Garden.md#Plan' });
    expect(findLinkedNote([garden], 'Projects/Idea Garden.md#Plan')).toBe(garden);
    expect(findLinkedNote([garden, whole], 'projects/idea garden.md#plan')).toBe(whole);
    expect(findLinkedNote([garden], '#Plan')).toBeUndefined();
    // Of two notes with one title, the first in the notebook.
    expect(findLinkedNote([garden, note({ title: 'Idea Garden' })], 'IDEA GARDEN')).toBe(garden);
  });

  it.each<[string, string, boolean]>([
    [' Idea Garden ', 'idea garden', true],
    ['x/Idea garden.md', 'Idea Garden', true],
    ['Idea', ' Idea', false],
  ])('linksTo(%j, %j)', (target, title, result) => {
    expect(linksTo(target, title)).toBe(result);
  });
});

describe('tasks', () => {
  const text = 'intro\n  - [ ] open task \n1) [x] done\n* [X]\n- [] not a task';
  it.each<[number, ReturnType<typeof taskAt>]>([
    [6, { mark: 11, checked: false, text: 'open task' }],
    [8, { mark: 11, checked: false, text: 'open task' }],
    [25, { mark: 29, checked: true, text: 'done' }],
    [37, { mark: 40, checked: true, text: '' }],
    [42, undefined],
    [9, undefined],
    [-1, undefined],
    [1.5, undefined],
    [text.length, undefined],
  ])('taskAt offset %d', (offset, task) => {
    expect(taskAt(text, offset)).toEqual(task);
  });

  it('toggles a task mark and leaves other offsets alone', () => {
    expect(toggleTask(text, 6)).toBe(text.replace('- [ ]', '- [x]'));
    expect(toggleTask(text, 25)).toBe(text.replace('1) [x]', '1) [ ]'));
    expect(toggleTask(text, 9)).toBeUndefined();
  });

  it('looks no further than 64 characters from the offset', () => {
    expect(taskAt(`${' '.repeat(60)}- [ ] x`, 0)).toBeUndefined();
    expect(taskAt(`${' '.repeat(59)}- [ ] x`, 0)?.mark).toBe(62);
  });
});

describe('plainText', () => {
  it.each<[string, string]>([
    ['## Plan\n- [x] **Done** [[A|see A]]', 'Plan Done see A'],
    ['```js\ncode\n```after', 'after'],
    ['> > quoted _word_\n1. [ ] ~~old~~', 'quoted word old'],
    ['![alt](a.png) [link](https://x) [[Target]]', 'alt link Target'],
    ['#tag stays\n####### seven', '#tag stays ####### seven'],
    ['   \n\t', ''],
  ])('plainText(%j)', (text, plain) => {
    expect(plainText(text)).toBe(plain);
  });

  it('gives an excerpt equal to the start of the whole plain text', () => {
    // Long bodies whose first lines are code, links and markup, so the cut falls inside or
    // beside every construct the plain form rewrites.
    const pieces = ['```', 'code line', '[[Target|label]]', '## Heading', '- [x] task', '`tick`', '', '   ', 'word '.repeat(40)];
    let seed = 7;
    // The high bits of a small congruential generator: its low bits repeat too soon.
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >>> 12;
    for (let body = 0; body < 60; body += 1) {
      const lines = Array.from({ length: 40 + (next() % 400) }, () => pieces[next() % pieces.length]);
      const text = lines.join(next() % 2 ? '\n' : '\r\n');
      for (const units of [1, 100, 125, 180, 5000]) {
        expect(plainTextExcerpt(text, units)).toBe(plainText(text).slice(0, units));
      }
    }
  });

  it('gives the same excerpt when a long line is cut inside, whatever lies across the cut', () => {
    // A short excerpt is first cut at 256 units. Marks that read as nothing fill the line up
    // to a few letters before it, so what lies across the cut lands inside the excerpt.
    const across = ['[[Target|label]]', '[link](https://x)', '\r   123456789. [x] ## Head', '\u2028> > - quoted', '``` code ```', '😀😀😀'];
    for (const piece of across) {
      for (let shift = 0; shift <= piece.length; shift += 1) {
        const head = `${'*'.repeat(246 - shift)}abcdefghij`;
        for (const tail of [' tail'.repeat(3000), `${' tail'.repeat(3000)}\nnext [[line]]`]) {
          const text = head + piece + tail;
          for (const units of [1, 12, 16, 24, 125]) {
            expect(plainTextExcerpt(text, units)).toBe(plainText(text).slice(0, units));
          }
        }
      }
    }
  });
});

describe('note files', () => {
  const bodies = ['plain', '\n\nstarts with line breaks', 'a\n---\nb\n---\n', '', 'é “quotes” \\ "x"'];
  it.each(bodies)('round trip keeps title, folder, favourite and body %j', (body) => {
    const original = note({ title: 'Title "q" ü', folder: 'A/B', favorite: true, body });
    const text = noteToMarkdown(original);
    for (const variant of [text, text.replace(/\n/g, '\r\n')]) {
      const back = noteFromMarkdown('ignored.md', variant);
      expect(back).toMatchObject({ title: original.title, folder: 'A/B', favorite: true });
      expect(back.body).toBe(variant === text ? body : body.replace(/\n/g, '\r\n'));
      expect(back.id).not.toBe(original.id);
    }
  });

  it('writes the exact header', () => {
    const text = noteToMarkdown(note({ title: 'Ünï "x"', createdAt: Date.UTC(2024, 0, 2, 3, 4, 5, 6) }));
    expect(text).toBe(
      `---\nquorvale-id: ${ID}\nquorvale-title: "Ünï \\"x\\""\nquorvale-folder: "Notes"\nfavorite: false\ncreated: 2024-01-02T03:04:05.006Z\n---\n\n`,
    );
  });

  it.each<[string, string, object]>([
    ['Projects/Plans/Trip.MD', 'x', { title: 'Trip', folder: 'Projects/Plans', body: 'x' }],
    ['Trip.md', 'x', { title: 'Trip', folder: 'Notes' }],
    ['a\\b\\c.md', '', { title: 'c', folder: 'a/b' }],
    ['.md', '', { title: 'Untitled', folder: 'Notes' }],
    ['x.md', '---\ntitle: other\n---\nbody', { title: 'x', body: '---\ntitle: other\n---\nbody', favorite: false }],
    ['x.md', '---\nquorvale-id: 1\nquorvale-title: \nfavorite: true \n---\nbody', { title: 'Untitled', folder: 'Notes', favorite: false, body: 'body' }],
    ['x.md', '---\nquorvale-id: 1\nquorvale-title: not json\n---\n\n\n\nbody', { title: 'not json', body: '\n\nbody' }],
    ['x.md', `---\nquorvale-id: 1\nquorvale-title: ${JSON.stringify('t'.repeat(300))}\n---\n`, { title: 't'.repeat(200) }],
  ])('noteFromMarkdown(%j, %j)', (path, text, expected) => {
    const result = noteFromMarkdown(path, text);
    expect(result).toMatchObject(expected);
    expect(isValidNote(result)).toBe(true);
  });
});

describe('normaliseNotebook', () => {
  it.each<[string, unknown]>([
    ['not an object', 'x'],
    ['no notes array', { notes: {} }],
    ['an invalid note', { notes: [note({ title: 'x'.repeat(201) })] }],
  ])('refuses %s', (_, value) => {
    expect(() => normaliseNotebook(value)).toThrow(READ_FAILURE);
  });

  it('fills defaults, keeps unknown members and filters shares', () => {
    const goodShare = {
      id: '01234567-89ab-cdef-0123-456789abcdef',
      key: 'k'.repeat(43),
      version: 1,
      expiresAt: null,
      sharedAt: 1,
      editId: 'e',
    };
    const result = normaliseNotebook({
      notes: [{ ...note(), extra: 'kept' }],
      settings: {
        theme: 'light',
        custom: { a: 1 },
        graphPhysics: { center: 5, distance: 10, repel: '2' },
        syncState: null,
        shares: { good: goodShare, upper: { ...goodShare, id: goodShare.id.toUpperCase() }, zero: { ...goodShare, version: 0 } },
      },
    });
    expect(result.notes[0].extra).toBe('kept');
    expect(result.settings).toMatchObject({
      theme: 'light',
      custom: { a: 1 },
      view: 'read',
      folders: [],
      graphPhysics: { center: 3, repel: 1, link: 1, distance: 20 },
      syncState: { versions: {} },
    });
    expect(Object.keys(result.settings.shares)).toEqual(['good']);
    expect(normaliseNotebook({ notes: [], settings: { shares: [] } }).settings.shares).toEqual({});
  });
});

describe('welcomeNotebook', () => {
  const welcome = welcomeNotebook();
  it('holds six valid notes, the first selected, dated back step by step', () => {
    expect(welcome.notes.map((n) => n.title)).toEqual([
      'A little space for big ideas',
      'Making connections',
      'Your notes, everywhere',
      'Idea garden',
      'Reading list',
      'Vellumry',
    ]);
    expect(welcome.notes.every(isValidNote)).toBe(true);
    expect(welcome.settings.selectedId).toBe(welcome.notes[0].id);
    expect(welcome.settings.pristine).toBe(true);
    expect(welcome.notes.filter((n) => n.favorite).map((n) => n.title)).toEqual(['A little space for big ideas', 'Vellumry']);
    const [first, second] = welcome.notes;
    expect(first.updatedAt - second.updatedAt).toBe(240_000);
    expect(first.updatedAt - first.createdAt).toBe(86_400_000);
    expect(second.updatedAt - second.createdAt).toBe(2 * 86_400_000 - 240_000);
  });

  it('has every wiki link resolve to another welcome note', () => {
    for (const item of welcome.notes) {
      for (const target of noteLinks(item.body)) {
        const found = findLinkedNote(welcome.notes, target);
        expect(found, `${item.title} -> ${target}`).toBeDefined();
        expect(found).not.toBe(item);
      }
    }
  });
});

describe('findMatches', () => {
  it.each<[string, string, [number, number][]]>([
    // Lower-casing "İ" first would yield two code units and shift every later offset by one.
    ['İstanbul and istanbul', 'istanbul', [[13, 21]]],
    ['İİ x İİ', 'x', [[3, 4]]],
    ['Straße STRASSE', 'straße', [[0, 6]]],
    ['aAa', 'a', [[0, 1], [1, 2], [2, 3]]],
    ['a.b a+b', '.', [[1, 2]]],
    ['\u{1F600}x\u{1F600}X', 'x', [[2, 3], [5, 6]]],
    ['text', '', []],
  ])('findMatches(%j, %j)', (text, query, expected) => {
    const matches = findMatches(text, query);
    expect(matches.map((m) => [m.from, m.to])).toEqual(expected);
    for (const m of matches) expect(text.slice(m.from, m.to).toLowerCase()).toBe(query.toLowerCase());
  });

  it('keeps no position between texts when one compiled search is used for many', () => {
    const matches = textMatcher('ab');
    // The first text stops at the limit part-way through; the next starts from its own start.
    expect(matches('ab ab ab', 2).map((m) => m.from)).toEqual([0, 3]);
    expect(matches('ab', 5).map((m) => m.from)).toEqual([0]);
    expect(matches('xx ab').map((m) => m.from)).toEqual([3]);
    expect(textMatcher('')('anything')).toEqual([]);
  });
});

describe('backlinksOf', () => {
  it('lists the other live notes that link to the title, by whole target or link title', async () => {
    const { backlinksOf } = await import('./notes');
    const target = note({ id: ID.replace('0', 'a'), title: 'Idea Garden' });
    const links = [
      note({ id: ID.replace('0', 'b'), body: 'see [[idea garden]]' }),
      note({ id: ID.replace('0', 'c'), body: 'see [[Projects/Idea Garden.md#Plan|x]]' }),
      note({ id: ID.replace('0', 'd'), body: 'see `[[Idea Garden]]`' }),
      note({ id: ID.replace('0', 'e'), body: 'see [[Idea]]' }),
      { ...target, body: '[[Idea Garden]]' },
    ];
    expect(backlinksOf(target, links).map((n) => n.id)).toEqual([links[0].id, links[1].id]);
  });
});

describe('indexNotesUntil', () => {
  it('goes on in slices until every note is indexed, each slice stopping at its deadline', async () => {
    const { indexNotesUntil, tagsOfNote } = await import('./notes');
    const notes = Array.from({ length: 100 }, (_, i) => note({ id: ID.replace('0', (i % 10).toString()), body: `#t${i}` }));
    let time = 0;
    const clock = () => (time += 1);
    const stops: number[] = [];
    for (let at = 0; at < notes.length; ) {
      const next = indexNotesUntil(notes, at, time + 1, clock);
      expect(next).toBeGreaterThan(at);
      stops.push(next);
      at = next;
    }
    expect(stops.length).toBeGreaterThan(1);
    expect(stops.at(-1)).toBe(notes.length);
    expect(tagsOfNote(notes[42])).toEqual(['t42']);
  });
});
