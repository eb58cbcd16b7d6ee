// Which stretches of a note the read view shows: the first at once, the rest read one after
// the other, so that opening a long note costs what its first screen costs. Where each stretch
// ends is stretchCuts.ts's to say.

import type { Root as HastRoot } from 'hast';
import type { ReactElement } from 'react';
import { cutsAt } from '../lib/markdownCuts';
import { readTree } from './readTree';
import { nextStretch, opensWithBreak, PAGE_STRETCH_LIMIT, readsInStretches, STRETCH_SIZES, stretchDefinitions } from './stretchCuts';
import type { StretchRead } from './stretchReader';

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
  let definitions: string | undefined;
  const read = (source: string) => readTree(source, (definitions ??= stretchDefinitions(text)));
  while (at < text.length || parts.length === 0) {
    const old = kept.get(at);
    if (old && stillReads(text, old)) {
      parts.push(old);
      same = true;
    } else if (parts.length === 0 || (same && at < reach && readAgain++ === 0)) {
      const stretch = nextStretch(text, at, at === 0 ? STRETCH_SIZES.first : STRETCH_SIZES.rest, read, PAGE_STRETCH_LIMIT);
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
