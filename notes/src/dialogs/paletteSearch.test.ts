import { describe, expect, it } from 'vitest';
import { newNote } from '../model/noteEdits';
import { createPaletteSearch, paletteResults, snippets } from './paletteSearch';

describe('palette results', () => {
  it('lists the first 20 matches in notebook order, matching title and body in any case', () => {
    const notes = Array.from({ length: 25 }, (_, i) => newNote(`Note ${i}`, 'Notes', i % 2 === 0 ? 'has PLAN inside' : 'other'));
    notes.push(newNote('Plan in the title', 'Notes', ''));
    expect(paletteResults(notes, '').map((note) => note.title)).toEqual(notes.slice(0, 20).map((note) => note.title));
    expect(paletteResults(notes, 'plan').map((note) => note.title)).toEqual([
      ...notes.filter((_, i) => i < 25 && i % 2 === 0).map((note) => note.title),
      'Plan in the title',
    ]);
    expect(paletteResults(notes, 'nowhere')).toEqual([]);
  });

  it('finds, key by key, what a search of the whole query finds', () => {
    // 60 notes, so that short queries stop at 20 results and longer ones read to the end.
    const notes = Array.from({ length: 60 }, (_, i) => newNote(`Note ${i}`, 'Notes', i % 7 === 0 ? `see note ${i + 1}` : 'words'));
    const edited = notes.map((note, i) => (i === 45 ? { ...note, body: 'now about note 12' } : note));
    const search = createPaletteSearch();
    const steps: [readonly (typeof notes)[number][], string][] = [
      [notes, ''],
      [notes, 'n'],
      [notes, 'note'],
      [notes, 'note 3'],
      [notes, 'note 1'],
      [notes, 'note 12'],
      [edited, 'note 12'],
      [edited, 'note 1'],
      [edited, 'Note 1'],
      [edited, 'note 5'],
      [edited, 'note 50'],
      [edited, 'xnote 50'],
      [edited, ''],
    ];
    for (const [live, query] of steps) {
      expect(
        search(live, query).map((note) => note.title),
        query,
      ).toEqual(paletteResults(live, query).map((note) => note.title));
    }
  });
});

describe('snippets', () => {
  const long = 'a'.repeat(400);
  const cases: { name: string; body: string; query: string; expected: { before: string; match: string; after: string }[] }[] = [
    {
      name: 'an empty query quotes the opening 320 units without ellipsis',
      body: long,
      query: '  ',
      expected: [{ before: 'a'.repeat(320), match: '', after: '' }],
    },
    {
      name: 'a query only in a link address quotes the opening, unmarked',
      body: 'See [the docs](https://plan.example) now',
      query: 'plan',
      expected: [{ before: 'See the docs now', match: '', after: '' }],
    },
    {
      name: 'context around a match with ellipses where the text goes on',
      body: `${'x'.repeat(100)} plan ${'y'.repeat(200)}`,
      query: 'Plan',
      expected: [{ before: `…${'x'.repeat(69)} `, match: 'plan', after: ` ${'y'.repeat(109)}…` }],
    },
    {
      name: 'five occurrences within 100 units make one snippet',
      body: 'plan '.repeat(5) + 'z'.repeat(300) + ' plan end',
      query: 'plan',
      expected: [
        { before: '', match: 'plan', after: ` ${'plan '.repeat(4)}${'z'.repeat(89)}…` },
        { before: `…${'z'.repeat(69)} `, match: 'plan', after: ' end' },
      ],
    },
    {
      name: 'at most three snippets',
      body: Array.from({ length: 5 }, () => `plan ${'w'.repeat(200)}`).join(' '),
      query: 'plan',
      expected: [],
    },
    {
      name: 'offsets stay right after characters that grow when lower-cased',
      body: 'İİ plan',
      query: 'plan',
      expected: [{ before: 'İİ ', match: 'plan', after: '' }],
    },
  ];
  it.each(cases)('$name', ({ body, query, expected }) => {
    const found = snippets(body, query);
    if (expected.length === 0) {
      expect(found).toHaveLength(3);
      expect(found.every((part) => part.match === 'plan')).toBe(true);
    } else {
      expect(found).toEqual(expected);
    }
  });
});
