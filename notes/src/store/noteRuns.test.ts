import { describe, expect, it } from 'vitest';
import { newNote } from '../model/noteEdits';
import { defaultSettings } from '../model/settings';
import type { Note } from '../model/types';
import { NoteRuns, RUN_BYTES, RUN_NOTES } from './noteRuns';

const settings = { ...defaultSettings(), folders: ['Ideas'] };
const text = (pieces: Uint8Array[]) => new TextDecoder().decode(Uint8Array.from(pieces.flatMap((piece) => [...piece])));
const notesOf = (count: number) => Array.from({ length: count }, (_, i) => newNote(`Note ${i} één 😀`, 'Notes', `body ${i}`));
const edited = (note: Note, body: string): Note => ({ ...note, body });

describe('NoteRuns', () => {
  it('sends each document as its JSON text, re-joining only the runs holding a change', () => {
    const start = notesOf(200);
    const long = edited(start[120], 'x'.repeat(RUN_BYTES + 10));
    const steps: { what: string; change(notes: Note[]): Note[]; newPieces: number }[] = [
      { what: 'a first save', change: (notes) => notes, newPieces: Math.ceil(200 / RUN_NOTES) },
      { what: 'the same notes again', change: (notes) => notes, newPieces: 0 },
      { what: 'one note edited', change: (notes) => notes.map((n, i) => (i === 70 ? edited(n, 'typed') : n)), newPieces: 1 },
      { what: 'a note added at the top', change: (notes) => [newNote('new'), ...notes], newPieces: 1 },
      { what: 'a note deleted', change: (notes) => notes.filter((_, i) => i !== 131), newPieces: 1 },
      { what: 'a long note, alone in its run', change: (notes) => notes.map((n, i) => (i === 120 ? long : n)), newPieces: 3 },
      { what: 'typing in the long note', change: (notes) => notes.map((n) => (n === long ? edited(n, `${n.body}y`) : n)), newPieces: 1 },
      { what: 'every note in another order (the long one still alone)', change: (notes) => [...notes].reverse(), newPieces: 4 },
      { what: 'no notes at all', change: () => [], newPieces: 0 },
    ];
    const runs = new NoteRuns();
    let notes = start;
    let sent: Uint8Array[] = [];
    for (const step of steps) {
      notes = step.change(notes);
      const pieces = runs.documentPieces(notes, settings);
      expect(text(pieces), step.what).toBe(JSON.stringify({ notes, settings }));
      const made = pieces.slice(1, -1).filter((piece) => !sent.some((before) => before.buffer === piece.buffer));
      expect(made.length, step.what).toBe(step.newPieces);
      // Past the run length, a piece is one note: typing there copies no other note.
      for (const piece of made.filter((made) => made.length > RUN_BYTES)) {
        expect(text([piece]).split('"id":').length, step.what).toBe(2);
      }
      sent = pieces;
    }
  });

  it('never changes the bytes of a piece once sent: the bridge may still be reading them', () => {
    const runs = new NoteRuns();
    let notes = notesOf(150);
    const first = runs.documentPieces(notes, settings);
    const firstText = text(first);
    for (let key = 0; key < 5; key += 1) {
      notes = notes.map((n, i) => (i === 10 * key ? edited(n, `${n.body}${key}`) : n));
      runs.documentPieces(notes, settings);
    }
    expect(text(first)).toBe(firstText);
  });

  it('makes the same pieces in slices, pausing between runs only once a slice has taken its time', async () => {
    const notes = notesOf(300);
    const expected = JSON.stringify({ notes, settings });
    let pauses = 0;
    const pause = () => {
      pauses += 1;
      return Promise.resolve();
    };
    // Every run a slice of its own: a pause after each.
    const sliced = new NoteRuns().documentPiecesInSlices(notes, settings, pause, 0);
    expect(sliced).toBeInstanceOf(Promise);
    expect(text(await sliced)).toBe(expected);
    expect(pauses).toBe(Math.ceil(300 / RUN_NOTES));
    // A save that fits in its slice is answered at once, without a pause.
    pauses = 0;
    const whole = new NoteRuns().documentPiecesInSlices(notes, settings, pause, 60_000);
    expect(Array.isArray(whole)).toBe(true);
    expect(text(whole as Uint8Array[])).toBe(expected);
    expect(pauses).toBe(0);
  });
});
