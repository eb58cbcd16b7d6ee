// Values the workspace derives from the notebook document and its own state.

import { listSearch, needleOf, noteContains } from '../model/lowerText';
import { tagsOfNote } from '../model/noteText';
import type { Note } from '../model/types';

export type SortOrder = 'updated' | 'title';

export const RECENT_MS = 604_800_000;

const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function liveNotes(notes: readonly Note[]): Note[] {
  return notes.filter((note) => note.deletedAt === null);
}

export function folderList(stored: readonly string[], live: readonly Note[]): string[] {
  return [...new Set([...live.map((note) => note.folder), ...stored])].sort(byCodeUnit);
}

export function tagList(live: readonly Note[]): string[] {
  const tags = new Set<string>();
  for (const note of live) for (const tag of tagsOfNote(note)) tags.add(tag);
  return [...tags].sort(byCodeUnit);
}

/** The notes a scope lists, in list order, before the filter text narrows them. */
export function scopedNotes(notes: readonly Note[], scope: string, sort: SortOrder, now: number = Date.now()): Note[] {
  let list: Note[];
  if (scope === 'trash') list = notes.filter((note) => note.deletedAt !== null);
  else {
    list = liveNotes(notes);
    if (scope === 'favorites') list = list.filter((note) => note.favorite);
    else if (scope === 'recent') list = list.filter((note) => note.updatedAt >= now - RECENT_MS);
    else if (scope.startsWith('folder:')) {
      const folder = scope.slice('folder:'.length);
      list = list.filter((note) => note.folder === folder);
    } else if (scope.startsWith('tag:')) {
      const tag = scope.slice('tag:'.length);
      list = list.filter((note) => tagsOfNote(note).includes(tag));
    }
  }
  // Array.prototype.sort is stable, so equal keys keep notebook order.
  if (sort === 'title') list.sort((a, b) => a.title.localeCompare(b.title));
  else list.sort((a, b) => b.updatedAt - a.updatedAt);
  return list;
}

/** Whether the note's title or body holds the filter text, in any case. */
export function matchesFilter(note: Note, filter: string): boolean {
  return filter === '' || noteContains(note, filter.toLocaleLowerCase(), '\n');
}

/** The scoped notes that hold the filter text; filtering keeps their order, so a keystroke sorts nothing. */
export function filteredNotes(scoped: readonly Note[], filter: string): readonly Note[] {
  if (filter === '') return scoped;
  const holds = listSearch(scoped);
  const needle = needleOf(filter.toLocaleLowerCase(), '\n');
  return scoped.filter((_, index) => holds(index, needle));
}

export function scopeHeading(scope: string): string {
  if (scope.startsWith('folder:')) return scope.slice('folder:'.length);
  if (scope.startsWith('tag:')) return `#${scope.slice('tag:'.length)}`;
  switch (scope) {
    case 'favorites':
      return 'Favorites';
    case 'recent':
      return 'Recent notes';
    case 'trash':
      return 'Trash';
    default:
      return 'All notes';
  }
}

/** The characters `\s` matches. */
function isSpace(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** Runs of non-space characters, in one pass without splitting: it runs on every keystroke. */
export function wordCount(body: string): number {
  let words = 0;
  let inWord = false;
  for (let i = 0; i < body.length; i += 1) {
    const space = isSpace(body.charCodeAt(i));
    if (!space && !inWord) words += 1;
    inWord = !space;
  }
  return words;
}

export interface OutlineEntry {
  level: number;
  text: string;
}

export function outline(body: string): OutlineEntry[] {
  return Array.from(body.matchAll(/^(#{1,3})[^\S\r\n]+([^\r\n]*)/gm), (match) => ({
    level: match[1].length,
    text: match[2],
  }));
}

/** Index of the folder among the sorted folders, modulo 4, for the eyebrow dot's class. */
export function folderTint(folder: string, folders: readonly string[]): number {
  return folders.indexOf(folder) % 4;
}
