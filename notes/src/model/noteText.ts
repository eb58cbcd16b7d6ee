// What a note's Markdown body says about the notebook: its tags, its wiki links and
// who links back, its task boxes, and its text without Markdown marks.

import { unique } from '../lib/unique';
import type { Note } from './types';

const TAG = /(?<!\S)#([\p{L}\p{N}_/-]+)/gu;

export function noteTags(text: string): string[] {
  if (!text.includes('#')) return [];
  return unique(Array.from(text.matchAll(TAG), (match) => match[1]));
}

function stripCode(text: string, replacement: string): string {
  return text.replace(/```[\s\S]*?```/g, replacement);
}

export function noteLinks(text: string): string[] {
  if (!text.includes('[[')) return [];
  const bare = stripCode(text, '').replace(/`[^`]*`/g, '');
  // No "[" inside a link: a search from each "[" of a long run would otherwise read the whole run.
  return unique(Array.from(bare.matchAll(/\[\[([^[\]|]+)(?:\|[^[\]]*)?\]\]/g), (match) => match[1].trim()));
}

export function linkTitle(target: string): string {
  const cut = target.split(/[#^]/, 1)[0].trim();
  const last = cut.slice(cut.lastIndexOf('/') + 1);
  return last.replace(/\.md$/i, '').trim();
}

// Lower-cased title to the first note that has it, per notes list: a note showing many links
// looks each one up without lower-casing every title of the notebook again.
const titleIndexes = new WeakMap<readonly Note[], Map<string, Note>>();

function titleIndex(notes: readonly Note[]): Map<string, Note> {
  let index = titleIndexes.get(notes);
  if (!index) {
    index = new Map();
    for (const note of notes) {
      const key = note.title.toLocaleLowerCase();
      if (!index.has(key)) index.set(key, note);
    }
    titleIndexes.set(notes, index);
  }
  return index;
}

export function findLinkedNote<N extends Note>(notes: readonly N[], target: string): N | undefined {
  const index = titleIndex(notes) as Map<string, N>;
  const exact = index.get(target.trim().toLocaleLowerCase());
  if (exact) return exact;
  const title = linkTitle(target).toLocaleLowerCase();
  if (title === '') return undefined;
  return index.get(title);
}

export function linksTo(target: string, title: string): boolean {
  const wanted = title.toLocaleLowerCase();
  return target.trim().toLocaleLowerCase() === wanted || linkTitle(target).toLocaleLowerCase() === wanted;
}

// Notes are immutable values, so what is read from a note's body can be kept per note object.
const linkKeysCache = new WeakMap<Note, Set<string>>();
const tagsCache = new WeakMap<Note, string[]>();

/**
 * The link targets lower-cased in one call: each call looks the locale up again, which for a
 * note of thousands of links took a second on every keystroke. No target holds a "|", and the
 * case of a letter never depends on what lies across one, so the pieces come apart as they were.
 */
function lowerEach(targets: readonly string[]): string[] {
  return targets.join('|').toLocaleLowerCase().split('|');
}

/** Lower-cased keys that `linksTo` compares titles with, for every link target of the note. */
function linkKeys(note: Note): Set<string> {
  let keys = linkKeysCache.get(note);
  if (!keys) {
    const targets = noteLinks(note.body);
    keys = new Set(
      targets.length === 0 ? [] : [...lowerEach(targets.map((target) => target.trim())), ...lowerEach(targets.map(linkTitle))],
    );
    linkKeysCache.set(note, keys);
  }
  return keys;
}

/** `noteTags` of a note's body, kept per note object. */
export function tagsOfNote(note: Note): string[] {
  let tags = tagsCache.get(note);
  if (!tags) {
    tags = noteTags(note.body);
    tagsCache.set(note, tags);
  }
  return tags;
}

/** Reads and keeps what `tagsOfNote` and `backlinksOf` need of a note, ahead of their first use. */
export function indexNote(note: Note): void {
  tagsOfNote(note);
  linkKeys(note);
}

/**
 * Indexes notes (`read`, by default `indexNote`) from `from` on until `deadline` by `clock`
 * has passed, at least one note per call; answers where to go on, `notes.length` once every
 * note is indexed.
 */
export function indexNotesUntil(
  notes: readonly Note[],
  from: number,
  deadline: number,
  clock: () => number,
  read: (note: Note) => void = indexNote,
): number {
  let at = from;
  while (at < notes.length) {
    read(notes[at]);
    at += 1;
    // The clock is read every few notes: reading it costs about as much as a cached note.
    if (at % 16 === 0 && clock() >= deadline) break;
  }
  return at;
}

/** The live notes other than `note` that link to its title (`linksTo` for one of their targets). */
export function backlinksOf(note: Pick<Note, 'id' | 'title'>, live: readonly Note[]): Note[] {
  const title = note.title.toLocaleLowerCase();
  return live.filter((other) => other.id !== note.id && linkKeys(other).has(title));
}

export interface Task {
  /** Offset of the character inside the brackets. */
  mark: number;
  checked: boolean;
  text: string;
}

const TASK = /^[ \t]*(?:[-*+]|\d{1,9}[.)])[ \t]+\[([ xX])\]/;

export function taskAt(text: string, offset: number): Task | undefined {
  if (!Number.isInteger(offset) || offset < 0 || offset >= text.length) return undefined;
  const match = TASK.exec(text.slice(offset, offset + 64));
  if (!match) return undefined;
  const end = offset + match[0].length;
  const mark = end - 2;
  const lineEnd = text.indexOf('\n', end);
  const rest = text.slice(end, lineEnd === -1 ? text.length : lineEnd);
  return { mark, checked: match[1] !== ' ', text: rest.trim() };
}

export function toggleTask(text: string, offset: number): string | undefined {
  const task = taskAt(text, offset);
  if (!task) return undefined;
  return text.slice(0, task.mark) + (task.checked ? ' ' : 'x') + text.slice(task.mark + 1);
}

const isBlank = (code: number) => code === 0x20 || code === 0x09;
const isDigit = (code: number) => code >= 0x30 && code <= 0x39;

/** Where a run of at least one blank at `at` ends, or -1 when there is none. */
function afterBlanks(text: string, at: number): number {
  if (!isBlank(text.charCodeAt(at))) return -1;
  let end = at + 1;
  while (isBlank(text.charCodeAt(end))) end += 1;
  return end;
}

/**
 * Where the leading marks of the line at `start` end: indentation, quote markers (each with
 * one blank), then a list marker, a task box and a heading's hashes, each with its blanks.
 * Read by hand rather than by a pattern: the engine runs such a pattern in its slow
 * interpreter, a second for a quote run the length of a note.
 */
function lineMarksEnd(text: string, start: number): number {
  let at = start;
  while (isBlank(text.charCodeAt(at))) at += 1;
  while (text.charCodeAt(at) === 0x3e /* > */) {
    at += 1;
    if (isBlank(text.charCodeAt(at))) at += 1;
  }
  const first = text.charCodeAt(at);
  let marker = -1;
  if (first === 0x2d || first === 0x2a || first === 0x2b /* - * + */) marker = at + 1;
  else {
    let digits = at;
    while (digits - at < 9 && isDigit(text.charCodeAt(digits))) digits += 1;
    const mark = text.charCodeAt(digits);
    if (digits > at && (mark === 0x2e || mark === 0x29) /* . ) */) marker = digits + 1;
  }
  if (marker !== -1) {
    const end = afterBlanks(text, marker);
    if (end !== -1) at = end;
  }
  const box = text.charCodeAt(at + 1);
  if (
    text.charCodeAt(at) === 0x5b /* [ */ &&
    (box === 0x20 || box === 0x78 || box === 0x58) /* space x X */ &&
    text.charCodeAt(at + 2) === 0x5d /* ] */
  ) {
    const end = afterBlanks(text, at + 3);
    if (end !== -1) at = end;
  }
  let hashes = at;
  while (hashes - at < 6 && text.charCodeAt(hashes) === 0x23 /* # */) hashes += 1;
  if (hashes > at) {
    const end = afterBlanks(text, hashes);
    if (end !== -1) at = end;
  }
  return at;
}

/** Where the next line starts after `at`, as JavaScript's `^` sees lines; -1 after the last. */
function nextLineStart(text: string, at: number): number {
  for (let index = at; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (code === 0x0a || code === 0x0d || code === 0x2028 || code === 0x2029) return index + 1;
  }
  return -1;
}

/** The text without the leading marks of each of its lines. */
function stripLineMarks(text: string): string {
  const kept: string[] = [];
  let copied = 0;
  for (let start = 0; start !== -1;) {
    const end = lineMarksEnd(text, start);
    if (end > start) {
      kept.push(text.slice(copied, start));
      copied = end;
    }
    start = nextLineStart(text, end);
  }
  kept.push(text.slice(copied));
  return kept.join('');
}

export function plainText(text: string): string {
  const linked = stripCode(text, ' ')
    // No "[" inside a link, as in `noteLinks`.
    .replace(/\[\[([^[\]|\n]+)(?:\|([^[\]\n]*))?\]\]/g, (_, target: string, label?: string) =>
      label !== undefined && label !== '' ? label : target,
    )
    .replace(/!?\[([^[\]\n]*)\]\([^)[\n]*\)/g, '$1');
  return stripLineMarks(linked)
    .replace(/[*_`~[\]]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

const FENCE = '```';

/**
 * Whether a long line may be cut at `at` without changing how the text before the cut reads:
 * nothing on the rest of the line can close a link that spans the cut, and the line's leading
 * marks end before it. Lines here are what `^` sees, so carriage returns start them too.
 */
function canCutWithinLine(text: string, at: number, lineEnd: number): boolean {
  const bracket = text.indexOf(']', at);
  const paren = text.indexOf(')', at);
  if ((bracket !== -1 && bracket < lineEnd) || (paren !== -1 && paren < lineEnd)) return false;
  const start =
    Math.max(
      text.lastIndexOf('\n', at - 1),
      text.lastIndexOf('\r', at - 1),
      text.lastIndexOf('\u2028', at - 1),
      text.lastIndexOf('\u2029', at - 1),
    ) + 1;
  return lineMarksEnd(text, start) < at;
}

/**
 * The first `units` of `plainText(text)`, read from as little of the text as gives them: a
 * card's excerpt must not cost a pass over a 500 KB note on every keystroke. The text is cut
 * at a line end (every rule but the code fence stays within a line), or inside a long line
 * where no link can span the cut, and past the partner of an unpaired fence, so the cut
 * text's plain form starts exactly as the whole text's does.
 */
export function plainTextExcerpt(text: string, units: number): string {
  for (let length = Math.max(256, units * 8); ; length *= 4) {
    if (length >= text.length) return plainText(text).slice(0, units);
    const lineEnd = text.indexOf('\n', length);
    let cut = lineEnd;
    // A single line of a whole note would otherwise be read whole.
    if ((lineEnd === -1 || lineEnd - length > length) && canCutWithinLine(text, length, lineEnd === -1 ? text.length : lineEnd)) {
      cut = length;
    }
    if (cut === -1) return plainText(text).slice(0, units);
    let head = text.slice(0, cut);
    let fences = 0;
    for (let at = head.indexOf(FENCE); at !== -1; at = head.indexOf(FENCE, at + FENCE.length)) fences += 1;
    if (fences % 2 === 1) {
      const partner = text.indexOf(FENCE, cut);
      cut = partner === -1 ? -1 : text.indexOf('\n', partner);
      head = cut === -1 ? text : text.slice(0, cut);
      if (cut === -1) cut = text.length;
    }
    const plain = plainText(head);
    // Longer than wanted: what follows the cut can only add after it.
    if (plain.length > units || cut >= text.length) return plain.slice(0, units);
  }
}

export function notePlainText(note: Note): string {
  return plainText(note.body);
}

/** `plainTextExcerpt` of a note's body. */
export function noteExcerpt(note: Note, units: number): string {
  return plainTextExcerpt(note.body, units);
}
