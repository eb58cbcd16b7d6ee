import { describe, expect, it } from 'vitest';
import { drawnRows, indexAt, itemHeights, prefixSums, rangeFor, widenForFocus } from './virtualRange';

describe('virtual list arithmetic', () => {
  it('estimates unmeasured rows at the mean of the measured ones', () => {
    expect(itemHeights(['a', 'b', 'c'], new Map(), 130)).toEqual([130, 130, 130]);
    expect(
      itemHeights(
        ['a', 'b', 'c'],
        new Map([
          ['a', 100],
          ['b', 200],
        ]),
        130,
      ),
    ).toEqual([100, 200, 150]);
  });

  it('builds prefix sums, counting bad heights as 0', () => {
    expect(Array.from(prefixSums([10, Number.NaN, -5, 20]))).toEqual([0, 10, 10, 10, 30]);
  });

  it.each<[number, number]>([
    [-5, 0],
    [0, 0],
    [99, 0],
    [100, 1],
    [250, 2],
    [300, 3],
    [1000, 3],
  ])('index at offset %d', (offset, index) => {
    expect(indexAt(prefixSums([100, 100, 100]), offset)).toBe(index);
  });

  it('keeps about (viewport + 2 × overscan) / row height rows', () => {
    const prefix = prefixSums(new Array(10_000).fill(130));
    const range = rangeFor(prefix, 0, 800, 900);
    expect(range).toEqual({ start: 0, end: 14 });
    // Rows from 900 px above the viewport to 900 px below it.
    expect(rangeFor(prefix, 130_000, 800, 900)).toEqual({ start: 993, end: 1014 });
    const last = rangeFor(prefix, 10_000 * 130 - 800, 800, 900);
    expect(last.end).toBe(10_000);
    expect(rangeFor(prefixSums([]), 0, 800, 900)).toEqual({ start: 0, end: 0 });
  });

  it('widens around a focused row and draws spacers for the rest', () => {
    expect(widenForFocus({ start: 5, end: 10 }, 9, 100)).toEqual({ start: 5, end: 12 });
    expect(widenForFocus({ start: 5, end: 10 }, 0, 100)).toEqual({ start: 0, end: 10 });
    expect(widenForFocus({ start: 5, end: 10 }, 99, 100)).toEqual({ start: 5, end: 100 });
    const prefix = prefixSums([10, 20, 30, 40]);
    expect(drawnRows(prefix, { start: 1, end: 3 })).toEqual({ start: 1, end: 3, before: 10, after: 40 });
    expect(drawnRows(prefix, { start: 9, end: 9 })).toEqual({ start: 3, end: 4, before: 60, after: 0 });
  });
});
