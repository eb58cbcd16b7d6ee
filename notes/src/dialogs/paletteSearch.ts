// What the search palette lists and quotes: unranked matches in notebook order, and up to
// three snippets of a note's plain text around the query.

import { listSearch, needleOf } from '../model/lowerText';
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

/** Where a query may be found: these places of the live notes, then every place from `from` on. */
interface Candidates {
  picked: readonly number[];
  from: number;
}

/** What one query read: the first `read` candidates, and the places among them that hold it. */
interface Scan {
  live: readonly Note[];
  needle: string;
  candidates: Candidates;
  read: number;
  found: number[];
}

const EVERY_NOTE: Candidates = { picked: [], from: 0 };

function scan(live: readonly Note[], needle: string, candidates: Candidates): Scan {
  const holds = listSearch(live);
  const prepared = needleOf(needle, ' ');
  const { picked, from } = candidates;
  const total = picked.length + Math.max(0, live.length - from);
  const found: number[] = [];
  let read = 0;
  for (; read < total && found.length < PALETTE_LIMIT; read += 1) {
    const index = read < picked.length ? picked[read] : from + read - picked.length;
    if (holds(index, prepared)) found.push(index);
  }
  return { live, needle, candidates, read, found };
}

/** Where a longer query may be found: what this one found, then what it did not read. */
function unread({ candidates: { picked, from }, read, found }: Scan): Candidates {
  return read <= picked.length ? { picked: found.concat(picked.slice(read)), from } : { picked: found, from: from + read - picked.length };
}

const notesAt = ({ live, found }: Scan) => found.map((index) => live[index]);

/** The first `PALETTE_LIMIT` live notes, in notebook order, whose title or body holds the query in any case. */
export function paletteResults(live: readonly Note[], query: string): Note[] {
  return notesAt(scan(live, query.toLocaleLowerCase(), EVERY_NOTE));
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
    last = scan(live, needle, last && last.live === live && needle.includes(last.needle) ? unread(last) : EVERY_NOTE);
    return notesAt(last);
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
