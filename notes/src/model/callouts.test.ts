import { describe, expect, it } from 'vitest';
import { calloutType, parseCalloutMarker } from './callouts';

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
    expect(['important', 'tldr', 'cite', 'custom', 'constructor'].map(calloutType)).toEqual(['tip', 'abstract', 'quote', 'note', 'note']);
  });
});
