import { describe, expect, it } from 'vitest';
import { findMatches, textMatcher } from './textSearch';

describe('findMatches', () => {
  it.each<[string, string, [number, number][]]>([
    // Lower-casing "İ" first would yield two code units and shift every later offset by one.
    ['İstanbul and istanbul', 'istanbul', [[13, 21]]],
    ['İİ x İİ', 'x', [[3, 4]]],
    ['Straße STRASSE', 'straße', [[0, 6]]],
    [
      'aAa',
      'a',
      [
        [0, 1],
        [1, 2],
        [2, 3],
      ],
    ],
    ['a.b a+b', '.', [[1, 2]]],
    [
      '\u{1F600}x\u{1F600}X',
      'x',
      [
        [2, 3],
        [5, 6],
      ],
    ],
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
