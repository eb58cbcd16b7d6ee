// Where a stretch of a note ends and how it opens. Each stretch is read as a document of its
// own and ends only where that reads exactly as the whole note.

import type { Root as HastRoot } from 'hast';
import { definitionsOf, mayDefine, nextCut } from '../lib/markdownCuts';

export interface Stretch {
  /** Offset of the stretch in the text. */
  from: number;
  to: number;
  source: string;
}

export interface StretchSizes {
  /** Characters of the first stretch: somewhat more than a screen holds. */
  first: number;
  /** Characters of each later stretch: little enough that a key pressed meanwhile waits only a moment. */
  rest: number;
}

// The parser's cost per character grows with the blocks of the text it is given, and what one
// stretch leaves behind is collected sooner: smaller stretches read a long note faster.
export const STRETCH_SIZES: StretchSizes = { first: 4_000, rest: 5_000 };

/**
 * The longest stretch the page parses itself: a stretch runs on to the next blank line, which a
 * long list or a pasted log may never have, and parsing it would hold the page. A longer one is
 * left to the reader's worker.
 */
export const PAGE_STRETCH_LIMIT = 8_000;

/**
 * Whether `text` can be read in stretches: a link definition anywhere changes how text everywhere
 * reads, so each stretch is read with the note's definitions after it (`stretchDefinitions`); a
 * footnote's is shown where it is referenced, and a text that may hold one is read whole.
 */
export function readsInStretches(text: string): boolean {
  return !mayDefine(text) || !text.includes('[^');
}

/** The definitions each stretch of `text` is read with. */
export function stretchDefinitions(text: string): string {
  return mayDefine(text) ? definitionsOf(text) : '';
}

/**
 * The stretch of `text` that starts at `from` and ends at the first cut `size` characters on,
 * read with `read`. A stretch whose last block runs on past its cut (an open code fence, say)
 * takes in the text up to the next cut instead, until its last block is closed. Null, before
 * reading more, once the stretch would be longer than `limit`.
 */
export function nextStretch<T extends { closed: boolean }>(
  text: string,
  from: number,
  size: number,
  read: (source: string) => T,
  limit = Infinity,
): (Stretch & { read: T }) | null {
  let to = readsInStretches(text) ? nextCut(text, from + size) : text.length;
  if (to - from > limit) return null;
  let source = text.slice(from, to);
  let result = read(source);
  while (to < text.length && !result.closed) {
    to = nextCut(text, to);
    if (to - from > limit) return null;
    source = text.slice(from, to);
    result = read(source);
  }
  return { from, to, source, read: result };
}

const BREAKS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr']);

/** Whether a stretch's tree opens with a heading or a rule. */
export function opensWithBreak(tree: HastRoot): boolean {
  const first = tree.children.find((child) => child.type === 'element');
  return first?.type === 'element' && BREAKS.has(first.tagName);
}
