// Turns import candidates into new notes: skips hidden files, attachments, oversize files,
// duplicates and paths that climb out of the archive, keeps the notebook within its note
// limit, and says what it did.

import { MAX_NOTES } from '../model/limits';
import { noteFromMarkdown } from '../model/noteMarkdown';
import type { Note } from '../model/types';
import { isHiddenPath, isMarkdownPath, leavesRoot, pathParts } from './importPaths';
import { MAX_IMPORT_FILE, type ImportFile } from './readImport';

export interface ImportResult {
  notes: Note[];
  folders: number;
  attachments: number;
  hidden: number;
  duplicates: number;
  /** Earlier entries of an archive that a later entry of the same name replaces. */
  sameName: number;
  tooLarge: number;
  /** Markdown left unread once the import's budget of unpacked bytes was spent. */
  overBudget: number;
  overLimit: number;
  /** Entries whose path climbs out of the archive with "..". */
  outside: number;
  /** Markdown in folders or files whose names start with "." (counted in `hidden` too). */
  hiddenNotes: number;
  /** Symbolic links stored in an archive. */
  links: number;
}

/**
 * Whether a hidden file is Markdown a user may have meant to bring along, as opposed to the
 * copies of every file a Mac adds to its archives ("__MACOSX/…", "._Name.md").
 */
function isHiddenNote(parts: readonly string[], path: string): boolean {
  return isMarkdownPath(path) && !parts.includes('__MACOSX') && !parts[parts.length - 1].startsWith('._');
}

const encoder = new TextEncoder();

function utf8Length(text: string): number {
  // Each UTF-16 unit takes at most 3 bytes, so short texts need no encoding.
  return text.length * 3 <= MAX_IMPORT_FILE ? 0 : encoder.encode(text).length;
}

export function duplicateKey(note: Pick<Note, 'folder' | 'title' | 'body'>): string {
  return `${note.folder}\n${note.title}\n${note.body}`.toLocaleLowerCase();
}

export function buildImport(files: readonly ImportFile[], current: readonly Note[]): ImportResult {
  const result: ImportResult = {
    notes: [],
    folders: 0,
    attachments: 0,
    hidden: 0,
    duplicates: 0,
    sameName: 0,
    tooLarge: 0,
    overBudget: 0,
    overLimit: 0,
    outside: 0,
    hiddenNotes: 0,
    links: 0,
  };
  const kept: { parts: string[]; text: string }[] = [];
  for (const file of files) {
    const parts = pathParts(file.path);
    if (parts.length === 0) continue;
    if (leavesRoot(parts)) result.outside += 1;
    else if (file.skip === 'link') result.links += 1;
    else if (isHiddenPath(parts)) {
      result.hidden += 1;
      if (isHiddenNote(parts, file.path)) result.hiddenNotes += 1;
    } else if (!isMarkdownPath(file.path)) result.attachments += 1;
    else if (file.skip === 'sameName') result.sameName += 1;
    else if (file.skip === 'budget') result.overBudget += 1;
    else if (file.size > MAX_IMPORT_FILE || file.text === null || utf8Length(file.text) > MAX_IMPORT_FILE) result.tooLarge += 1;
    else kept.push({ parts, text: file.text.startsWith('\uFEFF') ? file.text.slice(1) : file.text });
  }

  // The picked folder's or the archive's single top folder is not a notebook folder.
  const top = kept[0]?.parts[0];
  if (kept.length > 0 && kept.every((file) => file.parts.length >= 2 && file.parts[0] === top)) {
    for (const file of kept) file.parts.shift();
  }

  const known = new Set(current.filter((note) => note.deletedAt === null).map(duplicateKey));
  const room = Math.max(0, MAX_NOTES - current.length);
  for (const file of kept) {
    const note = noteFromMarkdown(file.parts.join('/'), file.text);
    const key = duplicateKey(note);
    if (known.has(key)) result.duplicates += 1;
    else if (result.notes.length >= room) result.overLimit += 1;
    else {
      known.add(key);
      result.notes.push(note);
    }
  }
  result.folders = new Set(result.notes.map((note) => note.folder)).size;
  return result;
}

function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

export function importSummary(result: ImportResult): string {
  const made = result.notes.length;
  const first =
    made > 0
      ? `Imported ${made.toLocaleString()} ${made === 1 ? 'note' : 'notes'}${result.folders > 1 ? ` into ${result.folders} folders` : ''}.`
      : 'No new notes were imported.';
  const skipped: string[] = [];
  if (result.duplicates > 0) skipped.push(`${result.duplicates} already in your notebook`);
  if (result.sameName > 0) skipped.push(`${result.sameName} replaced by a later file of the same name in the ZIP`);
  if (result.attachments > 0) {
    skipped.push(`${plural(result.attachments, 'attachment', 'attachments')} (images and other files are not imported yet)`);
  }
  if (result.tooLarge > 0) skipped.push(`${result.tooLarge} over the 500 KB note limit`);
  if (result.overBudget > 0) skipped.push(`${result.overBudget} past the 200 MB limit of Markdown in one import`);
  if (result.overLimit > 0) skipped.push(`${result.overLimit} past the 10,000-note limit`);
  if (result.outside > 0) skipped.push(`${result.outside} whose path leads outside the ZIP ("../")`);
  if (result.hiddenNotes > 0) {
    skipped.push(`${plural(result.hiddenNotes, 'note', 'notes')} in a hidden folder or file (a name starting with “.”)`);
  }
  if (result.links > 0) skipped.push(`${plural(result.links, 'symbolic link', 'symbolic links')} (a link is not a note)`);
  return skipped.length > 0 ? `${first} Skipped ${skipped.join(', ')}.` : first;
}
