// The notes' JSON text as a save sends it: UTF-8 bytes, each note's text after a comma, kept in
// runs of consecutive notes. A save encodes only the notes changed since the last one and joins
// anew only the runs they fall in; the bridge then carries a few hundred pieces of a large
// notebook rather than one per note, and hands each piece to the program within the keystroke
// that caused the save.

import type { Note, Settings } from '../model/types';

/** At most this many notes in a run, */
export const RUN_NOTES = 64;
/** and about this long at most (bytes; for a note not sent yet, about its text's length) unless it
 *  is one note: a keystroke in a long note copies no other. */
export const RUN_BYTES = 128 * 1024;

/** Consecutive notes and their texts. Never changed once made: the bridge may still be reading
 *  the bytes of a run the page has since replaced. */
interface NoteRun {
  readonly notes: readonly Note[];
  /** Where each note's text ends in `bytes`; null for a run written whole, whose notes are
   *  written again when a run is made of some of them. */
  readonly ends: readonly number[] | null;
  readonly bytes: Uint8Array;
}

const utf8 = new TextEncoder();

/** A note's text: its bytes in an earlier run, or its JSON text not encoded yet. */
type NoteText = Uint8Array | string;

/** Whether `notes` holds the run's notes, in its order, from `at`. */
function standsAt(run: NoteRun, notes: readonly Note[], at: number): boolean {
  if (at + run.notes.length > notes.length) return false;
  return run.notes.every((note, i) => notes[at + i] === note);
}

/** Joins the texts into a run, writing them first into `scratch` (grown as needed): a run is
 *  then allocated once, at its size, rather than once for each new note in it and again whole. */
function joined(notes: readonly Note[], texts: readonly NoteText[], scratch: { bytes: Uint8Array }): NoteRun {
  if (texts.length === 1) {
    const [text] = texts;
    // A note's bytes taken from a run would hold that whole run's bytes.
    const bytes = typeof text === 'string' ? utf8.encode(text) : text.length === text.buffer.byteLength ? text : text.slice();
    return { notes, ends: [bytes.length], bytes };
  }
  let bound = 0;
  for (const text of texts) bound += typeof text === 'string' ? 3 * text.length : text.length;
  if (scratch.bytes.length < bound) scratch.bytes = new Uint8Array(bound);
  const room = scratch.bytes;
  const ends: number[] = [];
  let length = 0;
  for (const text of texts) {
    if (typeof text === 'string') {
      length += utf8.encodeInto(text, room.subarray(length)).written;
    } else {
      room.set(text, length);
      length += text.length;
    }
    ends.push(length);
  }
  return { notes, ends, bytes: room.slice(0, length) };
}

/** The runs of one store. Notes are immutable values: a note object's text never changes. */
export class NoteRuns {
  /** The runs the last document was sent in, by their first note. */
  private runs = new Map<Note, NoteRun>();
  /** The run holding each note of those runs. */
  private runOf = new Map<Note, NoteRun>();
  private readonly scratch = { bytes: new Uint8Array(0) };

  /** The document as the JSON text the bridge sends, in UTF-8 pieces that joined are
   *  `JSON.stringify({ notes, settings })`. */
  documentPieces(notes: readonly Note[], settings: Settings): Uint8Array[] {
    const steps = this.piecesInSteps(notes, settings);
    for (;;) {
      const step = steps.next();
      if (step.done) return step.value;
    }
  }

  /**
   * The same pieces, made in steps of one run, with `pause` awaited between steps once a
   * stretch of them has taken `sliceMs`: a save that writes every note anew (the first after
   * a pause, once the texts were let go) takes a large notebook's page a few hundred
   * milliseconds, and keys typed meanwhile are drawn between its steps. A save that takes less
   * never pauses, and its pieces are answered at once: it reaches the bridge within the
   * keystroke that caused it.
   */
  documentPiecesInSlices(
    notes: readonly Note[],
    settings: Settings,
    pause: () => Promise<void>,
    sliceMs = 8,
  ): Uint8Array[] | Promise<Uint8Array[]> {
    const steps = this.piecesInSteps(notes, settings);
    const slice = (): Uint8Array[] | Promise<Uint8Array[]> => {
      const sliceStart = performance.now();
      for (;;) {
        const step = steps.next();
        if (step.done) return step.value;
        if (performance.now() - sliceStart >= sliceMs) return pause().then(slice);
      }
    };
    return slice();
  }

  /** Makes the pieces, one run a step. The runs are replaced only at the end. */
  private *piecesInSteps(notes: readonly Note[], settings: Settings): Generator<void, Uint8Array[]> {
    const next = new Map<Note, NoteRun>();
    const made: NoteRun[] = [];
    const pieces: Uint8Array[] = [utf8.encode('{"notes":[')];
    const keptAt = (at: number): NoteRun | undefined => {
      const run = this.runs.get(notes[at]);
      return run && standsAt(run, notes, at) ? run : undefined;
    };
    let at = 0;
    while (at < notes.length) {
      let run = keptAt(at);
      if (!run) {
        // A new run, up to the next run that still stands as it was.
        const start = at;
        let length = 0;
        while (at < notes.length && !(at > start && (at - start === RUN_NOTES || keptAt(at)))) {
          const size = this.sizeOf(notes[at]);
          if (at > start && length + size > RUN_BYTES) break;
          length += size;
          at += 1;
        }
        run = this.runOfNotes(notes.slice(start, at));
        made.push(run);
      } else {
        at += run.notes.length;
      }
      next.set(run.notes[0], run);
      pieces.push(pieces.length === 1 ? run.bytes.subarray(1) : run.bytes);
      yield;
    }
    this.replaceRuns(next, made);
    pieces.push(utf8.encode(`],"settings":${JSON.stringify(settings)}}`));
    return pieces;
  }

  /** A run of these notes. New notes only (the first save after a load, an import) are written
   *  in one call: JSON.stringify of each note alone costs more than of the array. */
  private runOfNotes(notes: readonly Note[]): NoteRun {
    if (notes.every((note) => !this.runOf.has(note))) {
      return { notes, ends: null, bytes: utf8.encode(`,${JSON.stringify(notes).slice(1, -1)}`) };
    }
    return joined(
      notes,
      notes.map((note) => this.textOf(note)),
      this.scratch,
    );
  }

  /** A note's length in a run: its bytes where known, else about its JSON text's. */
  private sizeOf(note: Note): number {
    return this.sentBytes(note)?.length ?? note.body.length + note.title.length + 256;
  }

  /** A note's text: from the run it was last sent in, or written now. */
  private textOf(note: Note): NoteText {
    return this.sentBytes(note) ?? `,${JSON.stringify(note)}`;
  }

  /** The note's bytes in the run it was last sent in, where that run knows where they are. */
  private sentBytes(note: Note): Uint8Array | undefined {
    const run = this.runOf.get(note);
    if (!run?.ends) return undefined;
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
