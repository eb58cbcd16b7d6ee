// The live notes, handed on only once what the tag list and the backlinks read of each note
// is indexed. Indexing runs in short slices between frames, so a large notebook's first list
// paints before its notes are read; afterwards only a changed note is read again (the index
// is kept per note object), so a keystroke costs one pass of lookups, not one of parsing.

import { useEffect, useState } from 'react';
import { indexNotesUntil } from '../model/notes';
import type { Note } from '../model/types';

const SLICE_MS = 8;
const NO_NOTES: readonly Note[] = [];

export function useIndexedNotes(live: readonly Note[]): readonly Note[] {
  const [indexed, setIndexed] = useState(NO_NOTES);
  useEffect(() => {
    let at = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const step = () => {
      at = indexNotesUntil(live, at, performance.now() + SLICE_MS, () => performance.now());
      if (at < live.length) timer = setTimeout(step, 0);
      else setIndexed(live);
    };
    step();
    return () => clearTimeout(timer);
  }, [live]);
  return indexed;
}
