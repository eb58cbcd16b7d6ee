// Makes the lower-cased texts that the search palette and the list's filter scan, in short
// slices between frames once the notes are indexed, so that the first key of a search does
// not lower a large notebook. A few changed notes (typing) are left to their first search:
// lowering the note being typed on every key would be work no search may need.

import { useEffect, useRef } from 'react';
import { lowerNote } from '../model/lowerText';
import { indexNotesUntil } from '../model/noteText';
import type { Note } from '../model/types';
import { changedPositions } from './listView';

const SLICE_MS = 8;

export function useLoweredNotes(notes: readonly Note[]): void {
  // The last list whose every note was lowered.
  const lowered = useRef<readonly Note[]>([]);
  useEffect(() => {
    const before = lowered.current;
    if (before === notes) return;
    if (before.length > 0 && changedPositions(before, notes)) {
      lowered.current = notes;
      return;
    }
    let at = 0;
    const step = () => {
      at = indexNotesUntil(notes, at, performance.now() + SLICE_MS, () => performance.now(), lowerNote);
      if (at < notes.length) timer = setTimeout(step, 0);
      else lowered.current = notes;
    };
    let timer = setTimeout(step, 0);
    return () => clearTimeout(timer);
  }, [notes]);
}
