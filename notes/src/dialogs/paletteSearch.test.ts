import { describe, expect, it } from 'vitest';
import { newNote } from '../model/noteEdits';
import { paletteResults, snippets } from './paletteSearch';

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
