// What the read view's element renderers share: the note's text and the caller's actions,
// and the source offset of the list item a renderer sits in.

import { createContext } from 'react';
import type { Note } from '../model/types';

export interface ReadContextValue {
  /** The whole body, byte-order mark included. */
  body: string;
  /** Characters in front of the parsed text (a byte-order mark): parser offsets plus this are body offsets. */
  prefix: number;
  notes: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
}

export const ReadContext = createContext<ReadContextValue>({
  body: '',
  prefix: 0,
  notes: [],
  onLink: () => {},
  onTag: () => {},
});

/** The parser's offset of the enclosing list item, or null outside list items. */
export const ListItemOffset = createContext<number | null>(null);

/** Told true while a stretch is still adding its blocks, false once they are all in (or it is gone). */
export const FillingContext = createContext<((filling: boolean) => void) | null>(null);
