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

/** The notes one query read: every note before `end` that holds `needle` is among `results`. */
interface Scan {
  live: readonly Note[];
  needle: string;
  candidates: readonly Note[];
  end: number;
  results: Note[];
}

function scan(live: readonly Note[], needle: string, candidates: readonly Note[]): Scan {
  const results: Note[] = [];
  let end = 0;
  for (; end < candidates.length && results.length < PALETTE_LIMIT; end += 1) {
    if (noteContains(candidates[end], needle, ' ')) results.push(candidates[end]);
  }
  return { live, needle, candidates, end, results };
}

/** The first `PALETTE_LIMIT` live notes, in notebook order, whose title or body holds the query in any case. */
export function paletteResults(live: readonly Note[], query: string): Note[] {
  return scan(live, query.toLocaleLowerCase(), live).results;
}

/**
 * `paletteResults` for a query typed a key at a time. A note that holds the query holds every
 * part of it, so when the query grows, only the last query's results and the notes it had not
 * read are read: a rare word is looked for through the whole notebook once, not at each key.
 */
export function createPaletteSearch(): (live: readonly Note[], query: string) => Note[] {
  let last: Scan | null = null;
  return (live, query) => {
    const needle = query.toLocaleLowerCase();
    const candidates =
      last && last.live === live && needle.includes(last.needle) ? last.results.concat(last.candidates.slice(last.end)) : live;
    last = scan(live, needle, candidates);
    return last.results;
  };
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
