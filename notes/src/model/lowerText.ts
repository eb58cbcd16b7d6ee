// Lower-cased titles and bodies, kept per note object: the note list's filter and the search
// palette scan them on every keystroke, and lower-casing a large notebook on the first key
// would cost far more than the scan. They are made ahead of need, in idle time after a load
// (`lowerNote`), and otherwise at a note's first search; with them a small set of the note's
// triples of characters, so that a key rules out most notes without reading them. Notes are
// immutable values, so an edited note is a new key: only it is lowered again, and its old
// entry goes with the old object. A search of a list reads the entries by place
// (`listSearch`), and each entry remembers its last answer, so a key that lengthens the query
// costs a few comparisons for every note that held none of the last one.

import type { Note } from './types';

interface Lowered {
  title: string;
  body: string;
  /** The hashes of every three code units in a row of title and body, as bits: a needle one of whose triples is missing is in neither. */
  triples: Uint32Array;
  /** The last needle looked for, its separator, and whether the joined text holds it: typing lengthens a needle, and a text that held none of the last one holds none of this one. */
  needle: string | null;
  separator: string;
  holds: boolean;
}

const lowered = new WeakMap<Note, Lowered>();

// About four bits per unit of text, from 512 to 8,192 (1 KB a note): a note sets a small share
// of them, so most needles of three units or more that a note lacks are told apart without
// reading the note.
const FEWEST_BITS = 512;
const MOST_BITS = 8192;

function tripleHash(text: string, at: number, mask: number): number {
  return (text.charCodeAt(at) * 961 + text.charCodeAt(at + 1) * 31 + text.charCodeAt(at + 2)) & mask;
}

function addTriples(text: string, bits: Uint32Array): void {
  const mask = bits.length * 32 - 1;
  for (let at = 0; at + 2 < text.length; at += 1) {
    const hash = tripleHash(text, at, mask);
    bits[hash >>> 5] |= 1 << (hash & 31);
  }
}

function mayHold(bits: Uint32Array, needle: string): boolean {
  const mask = bits.length * 32 - 1;
  for (let at = 0; at + 2 < needle.length; at += 1) {
    const hash = tripleHash(needle, at, mask);
    if ((bits[hash >>> 5] & (1 << (hash & 31))) === 0) return false;
  }
  return true;
}

function lowerOf(note: Note): Lowered {
  let entry = lowered.get(note);
  if (!entry) {
    const title = note.title.toLocaleLowerCase();
    const body = note.body.toLocaleLowerCase();
    let size = FEWEST_BITS;
    while (size < MOST_BITS && size < 4 * (title.length + body.length)) size *= 2;
    const triples = new Uint32Array(size / 32);
    addTriples(title, triples);
    addTriples(body, triples);
    entry = { title, body, triples, needle: null, separator: '', holds: false };
    lowered.set(note, entry);
  }
  return entry;
}

/** Makes and keeps the note's lower-cased texts ahead of its first search. */
export function lowerNote(note: Note): void {
  lowerOf(note);
}

/**
 * A lower-cased query (lower-cased the same way by the caller) and the ways it can span the
 * separator between a note's title and body, made once for a whole search.
 */
export interface Needle {
  text: string;
  separator: string;
  /** For each separator in the text: what must end the title and start the body. */
  across: readonly (readonly [string, string])[];
  /** The last earlier needle asked about, and whether this one holds it. */
  before: string | null;
  extendsBefore: boolean;
}

export function needleOf(lowered: string, separator: string): Needle {
  const across: [string, string][] = [];
  for (let at = lowered.indexOf(separator); at !== -1; at = lowered.indexOf(separator, at + 1)) {
    across.push([lowered.slice(0, at), lowered.slice(at + separator.length)]);
  }
  return { text: lowered, separator, across, before: null, extendsBefore: false };
}

function joinedHolds({ title, body, triples }: Lowered, { text, across }: Needle): boolean {
  if (mayHold(triples, text) && (title.includes(text) || body.includes(text))) return true;
  // The separator is a word boundary, so the joined text lower-cases as its parts do and is never built.
  for (const [end, start] of across) {
    if (title.endsWith(end) && body.startsWith(start)) return true;
  }
  return false;
}

/** Whether `needle` holds `before`, asked of a whole search's notes, which mostly share one `before`. */
function extendsNeedle(needle: Needle, before: string): boolean {
  if (needle.before !== before) {
    needle.before = before;
    needle.extendsBefore = needle.text.includes(before);
  }
  return needle.extendsBefore;
}

function contains(entry: Lowered, needle: Needle): boolean {
  if (entry.needle !== needle.text || entry.separator !== needle.separator) {
    const narrowed = entry.needle !== null && entry.separator === needle.separator && !entry.holds && extendsNeedle(needle, entry.needle);
    entry.needle = needle.text;
    entry.separator = needle.separator;
    entry.holds = !narrowed && joinedHolds(entry, needle);
  }
  return entry.holds;
}

/** Whether the note's title, `separator` and body, lower-cased by locale rules, contain `needle` (lower-cased). */
export function noteContains(note: Note, needle: string, separator: string): boolean {
  return contains(lowerOf(note), needleOf(needle, separator));
}

/** Each list's lowered texts by place: a search reads a note's without a lookup of its own. */
const listsLowered = new WeakMap<readonly Note[], (Lowered | undefined)[]>();

/** Whether the note at a place of `notes` holds a needle, for the searches of one list. */
export function listSearch(notes: readonly Note[]): (index: number, needle: Needle) => boolean {
  let entries = listsLowered.get(notes);
  if (!entries) {
    entries = new Array<Lowered | undefined>(notes.length);
    listsLowered.set(notes, entries);
  }
  const byPlace = entries;
  return (index, needle) => contains((byPlace[index] ??= lowerOf(notes[index])), needle);
}
