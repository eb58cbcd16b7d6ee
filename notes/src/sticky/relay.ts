// The messages between the notebook window and a sticky-note window: what the notebook sends,
// how an edit coming back is merged, and the sticky page's queue of numbered sends.

import type { StickyEdit, StickyNotePayload } from '../bridge/types';
import { updateNote } from '../model/noteEdits';
import type { Note, NotebookDocument, Theme } from '../model/types';

/** Longest body, in UTF-8 bytes, that an edit from a sticky window may bring. */
export const MAX_STICKY_BODY_BYTES = 500_000;
export const STICKY_EDIT_DELAY_MS = 150;

/** What the notebook last sent to one sticky window. */
export interface SeenNote {
  title: string;
  body: string;
  theme: Theme;
}

export function stickyPayload(note: Note, theme: Theme, ack: number): StickyNotePayload {
  return { id: note.id, title: note.title, body: note.body, theme, ack };
}

export function isNoteGone(notebook: NotebookDocument, id: string): boolean {
  const note = notebook.notes.find((candidate) => candidate.id === id);
  return !note || note.deletedAt !== null;
}

export function stickyPayloadChanged(note: Note, theme: Theme, seen: SeenNote | undefined): boolean {
  return !seen || seen.title !== note.title || seen.body !== note.body || seen.theme !== theme;
}

const encoder = new TextEncoder();
let scratch: Uint8Array | null = null;

/** Whether the text takes at most MAX_STICKY_BODY_BYTES in UTF-8, without counting in script. */
function fitsStickyBody(text: string): boolean {
  if (text.length > MAX_STICKY_BODY_BYTES) return false;
  if (text.length * 3 <= MAX_STICKY_BODY_BYTES) return true;
  scratch ??= new Uint8Array(MAX_STICKY_BODY_BYTES);
  // Encoding stops before the first character that no longer fits.
  return encoder.encodeInto(text, scratch).read === text.length;
}

/** The notebook with the edit applied, or the same object when it does not apply. */
export function mergeStickyEdit(notebook: NotebookDocument, edit: StickyEdit): NotebookDocument {
  if (typeof edit.body !== 'string' || typeof edit.id !== 'string') return notebook;
  const at = notebook.notes.findIndex((note) => note.id === edit.id);
  const note = notebook.notes[at];
  if (!note || note.deletedAt !== null || note.body === edit.body) return notebook;
  if (!fitsStickyBody(edit.body)) return notebook;
  const notes = notebook.notes.slice();
  notes[at] = updateNote(note, { body: edit.body });
  return { ...notebook, notes, settings: { ...notebook.settings, pristine: false } };
}

export interface StickyEditQueue {
  /** The user's newest text; it goes out at most one delay after the first unsent edit. */
  local(text: string): void;
  /** The notebook's text, when it may replace the page's: nothing unsent, and every send seen. */
  remote(payload: StickyNotePayload): string | null;
  /** Sends what is pending now; the answer settles once every send so far has settled. */
  flush(): Promise<void>;
  readonly pending: boolean;
}

/**
 * Numbered sends, one after the other. A failed send is not repeated (the next one carries the
 * whole text again), and the chain never rejects, so a later flush still waits for it.
 */
export function createStickyEditQueue(
  send: (text: string, seq: number) => Promise<unknown>,
  delay = STICKY_EDIT_DELAY_MS,
): StickyEditQueue {
  let pending: string | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let last = 0;
  let chain: Promise<void> = Promise.resolve();

  const flush = (): Promise<void> => {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
    if (pending === null) return chain;
    const text = pending;
    pending = null;
    last += 1;
    const seq = last;
    chain = chain
      .then(() => send(text, seq))
      .then(
        () => undefined,
        () => undefined,
      );
    return chain;
  };

  return {
    local(text) {
      pending = text;
      if (timer === null) timer = setTimeout(() => void flush(), delay);
    },
    remote(payload) {
      return pending === null && payload.ack >= last ? payload.body : null;
    },
    flush,
    get pending() {
      return pending !== null;
    },
  };
}
