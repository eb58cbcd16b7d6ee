// What the link picker offers and the wiki link it builds from a choice.

import type { Note } from '../model/types';

export interface PickerOption {
  title: string;
  detail: string;
  /** A title no note has yet: the link will name a note still to be written. */
  fresh: boolean;
}

export const MAX_OPTIONS = 8;
const LINK_BREAKERS = /[[\]|\n]/;

/** A title a wiki link can hold: non-blank and without "[", "]", "|" or a line feed. */
export const linkableTitle = (title: string) => title.trim() !== '' && !LINK_BREAKERS.test(title);

export function noteOptions(notes: readonly Note[], input: string): PickerOption[] {
  const query = input.trim();
  const needle = query.toLocaleLowerCase();
  const options: PickerOption[] = [];
  for (const note of notes) {
    if (options.length === MAX_OPTIONS) break;
    if (note.deletedAt !== null || !linkableTitle(note.title)) continue;
    if (note.title.toLocaleLowerCase().includes(needle)) options.push({ title: note.title, detail: note.folder, fresh: false });
  }
  const lower = query.toLowerCase();
  if (query !== '' && !LINK_BREAKERS.test(query) && !options.some((option) => option.title.toLowerCase() === lower)) {
    options.push({ title: query, detail: 'New note link', fresh: true });
  }
  return options;
}

/** "[[title]]", with "|label" when the cleaned label says something other than the title. */
export function wikiLinkFor(title: string, label: string): string {
  const alias = label.replace(/[[\]|\n]/g, '').trim();
  return alias !== '' && alias !== title ? `[[${title}|${alias}]]` : `[[${title}]]`;
}
