import { offerDownload } from '../lib/download';
import { safeFileName } from '../lib/format';
import { noteToMarkdown } from '../model/notes';
import type { Note } from '../model/types';
import { errorText } from '../store/notebookStore';

/** Offers one note as a Markdown file; the note menu and the context menu share it. */
export function exportNote(note: Note, showToast: (text: string) => void) {
  try {
    offerDownload(`${safeFileName(note.title)}.md`, noteToMarkdown(note), 'text/markdown;charset=utf-8');
  } catch (error) {
    showToast(errorText(error, 'This note could not be exported.'));
  }
}
