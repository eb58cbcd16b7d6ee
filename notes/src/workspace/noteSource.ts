// The latest notes by id, for note cards that read their own note: a keystroke then renders
// again only the card of the note that changed, not the whole list.

import type { Note } from '../model/types';
import { changedPositions } from './listView';

export interface NoteSource {
  subscribe(listener: () => void): () => void;
  note(id: string): Note | undefined;
}

export interface NoteFeed extends NoteSource {
  /** Replaces the notes and tells the subscribers. */
  publish(notes: readonly Note[]): void;
}

export function createNoteSource(): NoteFeed {
  const listeners = new Set<() => void>();
  let notes: readonly Note[] = [];
  let indexed: readonly Note[] | null = null;
  let byId = new Map<string, Note>();
  return {
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    note(id) {
      // Indexed on first use after a change: most changes are keystrokes, read by one card,
      // and those replace only the changed notes in the index.
      if (notes !== indexed) {
        const changed = indexed ? changedPositions(indexed, notes) : null;
        if (changed) for (const at of changed) byId.set(notes[at].id, notes[at]);
        else byId = new Map(notes.map((note) => [note.id, note]));
        indexed = notes;
      }
      return byId.get(id);
    },
    publish(next) {
      notes = next;
      for (const listener of listeners) listener();
    },
  };
}
