// Export: every live note as a Markdown file with front matter in one ZIP, or one note as
// one Markdown file. A note that cannot be written stops the export with its reason.

import { strToU8, zipSync, type Zippable } from 'fflate';
import { offerDownload, utcDate } from '../lib/download';
import { safeFileName } from '../lib/format';
import { noteToMarkdown } from '../model/noteMarkdown';
import type { Note } from '../model/types';
import { errorText } from '../store/notebookStore';

export const EXPORTED = 'Your Markdown notebook has been exported.';

export function exportEntryName(note: Note): string {
  return `${safeFileName(note.folder)}/${safeFileName(note.title)}-${note.id.slice(0, 8)}.md`;
}

/** The archive of the live notes; a later note with the same entry name replaces an earlier one. */
export function notebookArchive(notes: readonly Note[]): Uint8Array {
  const entries: Zippable = {};
  for (const note of notes) {
    if (note.deletedAt !== null) continue;
    entries[exportEntryName(note)] = strToU8(noteToMarkdown(note));
  }
  return zipSync(entries);
}

export function exportNotebook(notes: readonly Note[], showToast: (text: string) => void): void {
  try {
    const archive = notebookArchive(notes);
    offerDownload(`Vellumry ${utcDate()}.zip`, archive as Uint8Array<ArrayBuffer>, 'application/zip');
    showToast(EXPORTED);
  } catch (error) {
    showToast(errorText(error, 'Your notebook could not be exported.'));
  }
}

/** Offers one note as a Markdown file; the note menu and the context menu share it. */
export function exportNote(note: Note, showToast: (text: string) => void): void {
  try {
    offerDownload(`${safeFileName(note.title)}.md`, noteToMarkdown(note), 'text/markdown;charset=utf-8');
  } catch (error) {
    showToast(errorText(error, 'This note could not be exported.'));
  }
}
