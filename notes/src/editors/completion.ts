// Completion sources of the source editor: wiki links after "[[" and tags after "#".
// Pure over the editor's text so that they are tested without a view.

import { pickedCompletion, type Completion, type CompletionContext, type CompletionResult } from '@codemirror/autocomplete';
import type { EditorView } from '@codemirror/view';
import { tagsOfNote } from '../model/noteText';
import type { Note } from '../model/types';

const WIKI_OPEN = /\[\[[^\]\n]*$/;
const TAG_BEFORE = /(?:^|\s)#([\p{L}\p{N}_/-]+)$/u;
const TAG_CHARS = /^[\p{L}\p{N}_/-]*$/u;

/** `pattern` over the cursor's line up to the cursor, with where that line starts. */
function matchBeforeCursor(context: CompletionContext, pattern: RegExp): { match: RegExpExecArray; lineFrom: number } | null {
  const line = context.state.doc.lineAt(context.pos);
  const match = pattern.exec(line.text.slice(0, context.pos - line.from));
  return match && { match, lineFrom: line.from };
}

/** Closing brackets already after `at`, as the editor's bracket closing leaves them: at most two. */
function closingAfter(text: string): number {
  return text.startsWith(']]') ? 2 : text.startsWith(']') ? 1 : 0;
}

/** Writes `[[title]]` over the typed name, taking in the brackets the editor closed by itself. */
function applyLink(title: string) {
  return (view: EditorView, completion: Completion, from: number, to: number) => {
    const end = to + closingAfter(view.state.sliceDoc(to, to + 2));
    const insert = `${title}]]`;
    view.dispatch({
      changes: { from, to: end, insert },
      selection: { anchor: from + insert.length },
      userEvent: 'input.complete',
      annotations: pickedCompletion.of(completion),
    });
  };
}

export function wikiLinkCompletion(getNotes: () => readonly Note[]) {
  return (context: CompletionContext): CompletionResult | null => {
    const found = matchBeforeCursor(context, WIKI_OPEN);
    if (!found) return null;
    const from = found.lineFrom + found.match.index + 2;
    const options: Completion[] = getNotes()
      .filter((note) => note.deletedAt === null)
      .map((note) => ({ label: note.title, type: 'text', apply: applyLink(note.title) }));
    return { from, to: context.pos, options };
  };
}

/** Tag counts over the live notes, in the order the tags were first met. */
export function tagCounts(notes: readonly Note[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const note of notes) {
    if (note.deletedAt !== null) continue;
    for (const tag of tagsOfNote(note)) counts.set(tag, (counts.get(tag) ?? 0) + 1);
  }
  return counts;
}

export function tagOptions(notes: readonly Note[], typed: string): Completion[] {
  const options: Completion[] = [];
  for (const [tag, count] of tagCounts(notes)) {
    // The note being edited already holds the partial tag: a tag known only from it is not offered back.
    if (tag === typed && count === 1) continue;
    options.push({ label: tag, detail: count === 1 ? '1 note' : `${count} notes`, type: 'keyword' });
  }
  return options;
}

export function tagCompletion(getNotes: () => readonly Note[]) {
  return (context: CompletionContext): CompletionResult | null => {
    const found = matchBeforeCursor(context, TAG_BEFORE);
    if (!found) return null;
    const typed = found.match[1];
    const options = tagOptions(getNotes(), typed);
    if (options.length === 0) return null;
    return { from: context.pos - typed.length, to: context.pos, options, validFor: TAG_CHARS };
  };
}
