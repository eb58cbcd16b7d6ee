// Lower-cased titles and bodies, kept per note object: the note list's filter and the search
// palette scan them on every keystroke, and lower-casing a large notebook on the first key
// would cost far more than the scan. They are made ahead of need, in idle time after a load
// (`lowerNote`), and otherwise at a note's first search; with them a small set of the note's
// triples of characters, so that a key rules out most notes without reading them. Notes are
// immutable values, so an edited note is a new key: only it is lowered again, and its old
// entry goes with the old object.

import type { Note } from './types';

interface Lowered {
  title: string;
  body: string;
  /** The hashes of every three code units in a row of title and body, as bits: a needle one of whose triples is missing is in neither. */
  triples: Uint32Array;
  /** The last needle looked for and whether title or body holds it: the palette and the note list behind it ask the same on each key. */
  needle: string | null;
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
    entry = { title, body, triples, needle: null, holds: false };
    lowered.set(note, entry);
  }
  return entry;
}

/** Makes and keeps the note's lower-cased texts ahead of its first search. */
export function lowerNote(note: Note): void {
  lowerOf(note);
}

/**
 * Whether the note's title, `separator` and body, lower-cased by locale rules, contain
 * `needle` (lower-cased the same way by the caller). The separator is a word boundary, so the
 * joined text lower-cases as its parts do and is never built.
 */
export function noteContains(note: Note, needle: string, separator: string): boolean {
  const entry = lowerOf(note);
  const { title, body } = entry;
  if (entry.needle !== needle) {
    // Typing lengthens the needle: texts that held none of the last one hold none of this one.
    const narrowed = entry.needle !== null && !entry.holds && needle.includes(entry.needle);
    entry.needle = needle;
    entry.holds = !narrowed && mayHold(entry.triples, needle) && (title.includes(needle) || body.includes(needle));
  }
  if (entry.holds) return true;
  // A match across the separator ends the title and starts the body.
  for (let at = needle.indexOf(separator); at !== -1; at = needle.indexOf(separator, at + 1)) {
    if (title.endsWith(needle.slice(0, at)) && body.startsWith(needle.slice(at + separator.length))) return true;
  }
  return false;
}
