import { describe, expect, it } from 'vitest';
import { placeInWindow } from '../ui/menuPosition';
import { calloutType, parseCalloutMarker } from './callouts';
import { decodeTarget, encodeTarget } from './internalLinks';
import { taskLabel } from './TaskBox';

describe('callout marker', () => {
  it.each([
    ['[!tip] Remember', { type: 'tip', fold: '', length: 7 }],
    ['[!FAQ]-\tWhy?', { type: 'faq', fold: '-', length: 8 }],
    ['[!custom-kind_2]+', { type: 'custom-kind_2', fold: '+', length: 17 }],
    ['[!2tip]', null],
    [' [!tip]', null],
    ['[!tip', null],
  ])('%j', (text, marker) => expect(parseCalloutMarker(text)).toEqual(marker));

  it('maps names to canonical types, unknown names and prototype keys to note', () => {
    expect(['important', 'tldr', 'cite', 'custom', 'constructor'].map(calloutType)).toEqual([
      'tip',
      'abstract',
      'quote',
      'note',
      'note',
    ]);
  });
});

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

describe('menu placement', () => {
  const window = { innerWidth: 800, innerHeight: 600 };
  it.each([
    [{ x: 100, y: 100 }, 200, 300, { left: 100, top: 100 }],
    [{ x: 790, y: 590 }, 200, 300, { left: 592, top: 292 }],
    [{ x: 100, y: 100 }, 200, 900, { left: 100, top: 8 }],
    [{ x: 0, y: 0 }, 200, 100, { left: 8, top: 8 }],
  ])('%j %i×%i', (point, width, height, place) => expect(placeInWindow(point, width, height, window)).toEqual(place));
});
