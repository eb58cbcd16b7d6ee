// Arithmetic of the virtual list: row heights, prefix sums, the drawn range.

export interface Range {
  start: number;
  end: number;
}

/** Heights of every item: measured, else the mean of the measured ones, else the estimate. */
export function itemHeights(ids: readonly string[], measured: ReadonlyMap<string, number>, estimate: number): number[] {
  let sum = 0;
  for (const height of measured.values()) sum += height;
  const fallback = measured.size > 0 ? sum / measured.size : estimate;
  return ids.map((id) => measured.get(id) ?? fallback);
}

export function prefixSums(heights: readonly number[]): Float64Array {
  const prefix = new Float64Array(heights.length + 1);
  for (let i = 0; i < heights.length; i += 1) {
    const height = heights[i];
    prefix[i + 1] = prefix[i] + (Number.isFinite(height) && height > 0 ? height : 0);
  }
  return prefix;
}

/** The smallest index i with prefix[i + 1] > offset, or n when the offset is at or past the end. */
export function indexAt(prefix: Float64Array, offset: number): number {
  const n = prefix.length - 1;
  let low = 0;
  let high = n;
  while (low < high) {
    const mid = (low + high) >> 1;
    if (prefix[mid + 1] > offset) high = mid;
    else low = mid + 1;
  }
  return low;
}

export function rangeFor(prefix: Float64Array, top: number, height: number, overscan: number): Range {
  const n = prefix.length - 1;
  if (n === 0) return { start: 0, end: 0 };
  const end = Math.min(n, indexAt(prefix, top + Math.max(0, height) + overscan) + 1);
  const start = Math.max(0, Math.min(indexAt(prefix, top - overscan), end - 1));
  return { start, end };
}

/** Widens a range so that two rows before and three after a focused row exist. */
export function widenForFocus(range: Range, index: number, n: number): Range {
  return {
    start: Math.min(range.start, Math.max(0, index - 2)),
    end: Math.max(range.end, Math.min(n, index + 3)),
  };
}

export interface Drawn {
  start: number;
  end: number;
  before: number;
  after: number;
}

export function drawnRows(prefix: Float64Array, range: Range): Drawn {
  const n = prefix.length - 1;
  const end = Math.min(range.end, n);
  const start = Math.min(range.start, Math.max(0, end - 1));
  return { start, end, before: prefix[start], after: prefix[n] - prefix[end] };
}
