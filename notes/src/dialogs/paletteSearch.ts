// What the search palette lists and quotes: unranked matches in notebook order, and up to
// three snippets of a note's plain text around the query.

import { noteContains } from '../model/lowerText';
import { plainText } from '../model/noteText';
import type { Note } from '../model/types';
import { findMatches } from '../model/textSearch';

export const PALETTE_LIMIT = 20;
const SNIPPET_LIMIT = 3;
const OPENING_UNITS = 320;
const BEFORE_UNITS = 70;
const AFTER_UNITS = 110;

export interface Snippet {
  before: string;
  match: string;
  after: string;
}

export function paletteResults(live: readonly Note[], query: string): Note[] {
  const needle = query.toLocaleLowerCase();
  const results: Note[] = [];
  for (let i = 0; i < live.length && results.length < PALETTE_LIMIT; i += 1) {
    if (noteContains(live[i], needle, ' ')) results.push(live[i]);
  }
  return results;
}

function opening(text: string): Snippet[] {
  return [{ before: text.slice(0, OPENING_UNITS), match: '', after: '' }];
}

/** Offsets come from matching the original text, so they stay right where lower-casing changes lengths. */
export function snippets(body: string, query: string): Snippet[] {
  const text = plainText(body);
  const needle = query.trim();
  if (needle === '') return opening(text);
  const found: Snippet[] = [];
  let previousEnd = 0;
  for (const { from, to } of findMatches(text, needle)) {
    if (found.length === SNIPPET_LIMIT) break;
    if (from < previousEnd) continue;
    const start = Math.max(previousEnd, from - BEFORE_UNITS);
    const end = Math.min(text.length, to + AFTER_UNITS);
    found.push({
      before: (start > 0 ? '…' : '') + text.slice(start, from),
      match: text.slice(from, to),
      after: text.slice(to, end) + (end < text.length ? '…' : ''),
    });
    previousEnd = end;
  }
  return found.length > 0 ? found : opening(text);
}
