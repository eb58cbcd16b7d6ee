// The notes' JSON text as a save sends it: UTF-8 bytes, each note's text after a comma, kept in
// runs of consecutive notes. A save encodes only the notes changed since the last one and joins
// anew only the runs they fall in; the bridge then carries a few hundred pieces of a large
// notebook rather than one per note, and hands each piece to the program within the keystroke
// that caused the save.

import type { Note, Settings } from '../model/types';

/** At most this many notes in a run, */
export const RUN_NOTES = 64;
/** and no longer than this unless it is one note: a keystroke in a long note copies no other. */
export const RUN_BYTES = 128 * 1024;

/** Consecutive notes and their texts. Never changed once made: the bridge may still be reading
 *  the bytes of a run the page has since replaced. */
interface NoteRun {
  readonly notes: readonly Note[];
  /** Where each note's text ends in `bytes`. */
  readonly ends: readonly number[];
  readonly bytes: Uint8Array;
}

const utf8 = new TextEncoder();

function textOfNewNote(note: Note): Uint8Array {
  return utf8.encode(`,${JSON.stringify(note)}`);
}

/** Whether `notes` holds the run's notes, in its order, from `at`. */
function standsAt(run: NoteRun, notes: readonly Note[], at: number): boolean {
  if (at + run.notes.length > notes.length) return false;
  return run.notes.every((note, i) => notes[at + i] === note);
}

function joined(notes: readonly Note[], texts: readonly Uint8Array[]): NoteRun {
  if (texts.length === 1) {
    // A note's text taken from a run would hold that whole run's bytes.
    const [text] = texts;
    return { notes, ends: [text.length], bytes: text.length === text.buffer.byteLength ? text : text.slice() };
  }
  const ends: number[] = [];
  let length = 0;
  for (const text of texts) {
    length += text.length;
    ends.push(length);
  }
  const bytes = new Uint8Array(length);
  texts.forEach((text, i) => bytes.set(text, i === 0 ? 0 : ends[i - 1]));
  return { notes, ends, bytes };
}

/** The runs of one store. Notes are immutable values: a note object's text never changes. */
export class NoteRuns {
  /** The runs the last document was sent in, by their first note. */
  private runs = new Map<Note, NoteRun>();
  /** The run holding each note of those runs. */
  private runOf = new Map<Note, NoteRun>();

  /** The document as the JSON text the bridge sends, in UTF-8 pieces that joined are
   *  `JSON.stringify({ notes, settings })`. */
  documentPieces(notes: readonly Note[], settings: Settings): Uint8Array[] {
    const next = new Map<Note, NoteRun>();
    const made: NoteRun[] = [];
    const pieces: Uint8Array[] = [utf8.encode('{"notes":[')];
    const keptAt = (at: number): NoteRun | undefined => {
      const run = this.runs.get(notes[at]);
      return run && standsAt(run, notes, at) ? run : undefined;
    };
    let spare: { at: number; text: Uint8Array } | undefined;
    let at = 0;
    while (at < notes.length) {
      let run = keptAt(at);
      if (!run) {
        // A new run, up to the next run that still stands as it was.
        const start = at;
        const texts: Uint8Array[] = [];
        let length = 0;
        while (at < notes.length && !(texts.length > 0 && (texts.length === RUN_NOTES || keptAt(at)))) {
          const text = spare?.at === at ? spare.text : this.textOf(notes[at]);
          if (texts.length > 0 && length + text.length > RUN_BYTES) {
            spare = { at, text }; // the first of the next run: encoded once
            break;
          }
          texts.push(text);
          length += text.length;
          at += 1;
        }
        run = joined(notes.slice(start, at), texts);
        made.push(run);
      } else {
        at += run.notes.length;
      }
      next.set(run.notes[0], run);
      pieces.push(pieces.length === 1 ? run.bytes.subarray(1) : run.bytes);
    }
    this.replaceRuns(next, made);
    pieces.push(utf8.encode(`],"settings":${JSON.stringify(settings)}}`));
    return pieces;
  }

  /** A note's text: from the run it was last sent in, or encoded now. */
  private textOf(note: Note): Uint8Array {
    const run = this.runOf.get(note);
    if (!run) return textOfNewNote(note);
    const i = run.notes.indexOf(note);
    return run.bytes.subarray(i === 0 ? 0 : run.ends[i - 1], run.ends[i]);
  }

  /** Keeps only the runs just sent, so the bytes of the others can go. */
  private replaceRuns(next: Map<Note, NoteRun>, made: readonly NoteRun[]) {
    for (const [first, run] of this.runs) {
      if (next.get(first) === run) continue;
      for (const note of run.notes) if (this.runOf.get(note) === run) this.runOf.delete(note);
    }
    for (const run of made) for (const note of run.notes) this.runOf.set(note, run);
    this.runs = next;
  }
}
