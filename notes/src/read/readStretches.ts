// Which stretches of a note the read view shows: the first at once, the rest read one after
// the other, so that opening a long note costs what its first screen costs. Each stretch is
// read as a document of its own and ends only where that reads exactly as the whole note.

import type { Root as HastRoot } from 'hast';
import type { ReactElement } from 'react';
import { cutsAt, mayDefine, nextCut } from '../lib/markdownCuts';
import { readTree } from './readTree';
import type { StretchRead } from './stretchReader';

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

/** Whether `text` can be read in stretches: a definition anywhere changes how text everywhere reads. */
export function readsInStretches(text: string): boolean {
  return !mayDefine(text);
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

export interface Part {
  from: number;
  to: number;
  source: string;
  closed: boolean;
  /** The stretch rendered (its tree is not kept), or written as HTML by the reader. */
  view?: ReactElement;
  html?: string;
  /** Items the written stretch's long list takes in turns after `html` is in (see `stretchPieces`). */
  more?: readonly string[];
  /** Whether it opens with a heading or a rule, whose margin then stands alone between it and the stretch before. */
  opensWithBreak: boolean;
}

/** Renders a stretch's tree. */
export type RenderTree = (tree: HastRoot) => ReactElement;

const BREAKS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr']);

/** Whether a stretch's tree opens with a heading or a rule. */
export function opensWithBreak(tree: HastRoot): boolean {
  const first = tree.children.find((child) => child.type === 'element');
  return first?.type === 'element' && BREAKS.has(first.tagName);
}

function part(from: number, to: number, source: string, { tree, closed }: { tree: HastRoot; closed: boolean }, render: RenderTree): Part {
  return { from, to, source, closed, view: render(tree), opensWithBreak: opensWithBreak(tree) };
}

/** The stretches shown of `text`, the rest coming from the reader under `generation`. */
export interface Shown {
  text: string;
  generation: number;
  parts: readonly Part[];
}

export const shownEnd = (shown: Shown) => shown.parts.at(-1)?.to ?? 0;

/** Whether `part`, read for an earlier text, is also a stretch of `text` at its place. */
function stillReads(text: string, part: Part): boolean {
  if (!text.startsWith(part.source, part.from)) return false;
  if (part.to === text.length) return true;
  // Its end must still be a cut: the text after it may have changed.
  return part.closed && readsInStretches(text) && cutsAt(text, part.to);
}

/**
 * What to show of a new text at once: its first stretch, and as much as was shown of the text
 * before where that still reads the same (a ticked task, a note changed elsewhere), reading
 * again on the page one changed stretch after the first at most, so that the page does not
 * shrink under the reader; the rest is left to the reader, and so is a first stretch longer
 * than the page parses itself.
 */
export function showText(text: string, before: Shown | null, render: RenderTree): Shown {
  const reach = before ? shownEnd(before) : 0;
  const kept = new Map(before?.parts.map((part) => [part.from, part]));
  const parts: Part[] = [];
  // Another note keeps nothing: its stretches after the first are left to the reader.
  let same = false;
  let readAgain = 0;
  let at = 0;
  while (at < text.length || parts.length === 0) {
    const old = kept.get(at);
    if (old && stillReads(text, old)) {
      parts.push(old);
      same = true;
    } else if (parts.length === 0 || (same && at < reach && readAgain++ === 0)) {
      const stretch = nextStretch(text, at, at === 0 ? STRETCH_SIZES.first : STRETCH_SIZES.rest, readTree, PAGE_STRETCH_LIMIT);
      if (!stretch) break;
      parts.push(part(stretch.from, stretch.to, stretch.source, stretch.read, render));
    } else {
      break;
    }
    at = parts.at(-1)!.to;
  }
  return { text, generation: (before?.generation ?? 0) + 1, parts };
}

/** `shown` with the stretches read for it that continue it, in order. */
export function addRead(shown: Shown, reads: readonly StretchRead[], render: RenderTree): Shown {
  const parts = [...shown.parts];
  for (const read of reads) {
    if (read.generation !== shown.generation || read.from !== (parts.at(-1)?.to ?? 0)) continue;
    const source = shown.text.slice(read.from, read.to);
    if (read.html !== undefined)
      parts.push({
        from: read.from,
        to: read.to,
        source,
        closed: read.closed,
        html: read.html,
        more: read.more,
        opensWithBreak: read.opensWithBreak,
      });
    else parts.push(part(read.from, read.to, source, read, render));
  }
  return parts.length === shown.parts.length ? shown : { ...shown, parts };
}
