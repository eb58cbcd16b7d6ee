import { describe, expect, it } from 'vitest';
import { decodeTarget, encodeTarget } from './internalLinks';
import { readTree } from './readTree';
import { stretchHtml } from './stretchHtml';
import { taskLabel } from './taskLabel';

describe('internal link targets', () => {
  it('round-trip, and never throw on malformed text', () => {
    expect(decodeTarget(encodeTarget('Plan / 100%'))).toBe('Plan / 100%');
    expect(decodeTarget('%E0%A4%A')).toBe('%E0%A4%A');
    expect(decodeTarget(encodeTarget('a\uD800b'))).toBe('a\uFFFDb');
  });
});

describe('task label', () => {
  it.each([
    ['Call **Ana**', 'Done: Call Ana'],
    ['see [[Plan|the plan]] and [[Other]]', 'Done: see the plan and Other'],
    ['', 'Done'],
    ['x'.repeat(130), `Done: ${'x'.repeat(120)}`],
  ])('%j', (text, label) => expect(taskLabel(text)).toBe(label));
});

describe('wide tables', () => {
  const table = (columns: number) => {
    const row = (cell: string) => `|${` ${cell} |`.repeat(columns)}\n`;
    return row('h') + row('-') + row('x');
  };

  it.each([
    [100, false],
    [101, true],
  ])('a table of %i columns is laid out at fixed widths: %s', (columns, wide) => {
    const text = table(columns);
    const html = stretchHtml(readTree(text).tree, text, 0)!;
    expect(html.startsWith('<table class="wide-table">')).toBe(wide);
    expect(html.match(/<th>/g)).toHaveLength(columns);
  });
});
