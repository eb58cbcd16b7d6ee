// The live notes, handed on only once what the tag list and the backlinks read of each note
// is indexed. Indexing runs in short slices between frames, so a large notebook's first list
// paints before its notes are read; afterwards only a changed note is read again (the index
// is kept per note object). When a few notes of an indexed list changed (typing), those are
// indexed at once and the list handed on in the same render.

import { useEffect, useState } from 'react';
import { indexNote, indexNotesUntil } from '../model/noteText';
import type { Note } from '../model/types';
import { changedPositions } from './listView';

const SLICE_MS = 8;
const NO_NOTES: readonly Note[] = [];

export function useIndexedNotes(live: readonly Note[]): readonly Note[] {
  const [indexed, setIndexed] = useState(NO_NOTES);
  let current = indexed;
  if (indexed !== live && indexed.length > 0) {
    const changed = changedPositions(indexed, live);
    if (changed) {
      for (const at of changed) indexNote(live[at]);
      setIndexed(live);
      current = live;
    }
  }
  const ready = current === live;
  useEffect(() => {
    if (ready) return;
    let at = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      at = indexNotesUntil(live, at, performance.now() + SLICE_MS, () => performance.now());
      if (at < live.length) timer = setTimeout(step, 0);
      else setIndexed(live);
    };
    step();
    return () => clearTimeout(timer);
  }, [live, ready]);
  return current;
}
