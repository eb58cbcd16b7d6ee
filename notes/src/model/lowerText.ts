// Lower-cased titles and bodies, kept per note object while a search runs: the note list's
// filter and the search palette scan them on every keystroke, and lower-casing a large
// notebook again for each key would cost far more than the scan. Notes are immutable values,
// so an edited note is a new key and its old entry goes away with the old object.

import type { Note } from './types';

interface Lowered {
  title: string;
  body: string;
  /** The last needle looked for and whether title or body holds it: the palette and the note list behind it ask the same on each key. */
  needle: string | null;
  holds: boolean;
}

let lowered = new WeakMap<Note, Lowered>();

/** Lets the lower-cased copies go once no search needs them: they are as large as the notebook's text. */
export function forgetLowerText(): void {
  lowered = new WeakMap();
}

function lowerOf(note: Note): Lowered {
  let entry = lowered.get(note);
  if (!entry) {
    entry = { title: note.title.toLocaleLowerCase(), body: note.body.toLocaleLowerCase(), needle: null, holds: false };
    lowered.set(note, entry);
  }
  return entry;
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
    entry.needle = needle;
    entry.holds = title.includes(needle) || body.includes(needle);
  }
  if (entry.holds) return true;
  // A match across the separator ends the title and starts the body.
  for (let at = needle.indexOf(separator); at !== -1; at = needle.indexOf(separator, at + 1)) {
    if (title.endsWith(needle.slice(0, at)) && body.startsWith(needle.slice(at + separator.length))) return true;
  }
  return false;
}
