// Which stretches of a note the read view shows: the first at once, the rest added a stretch
// at a time, so that opening a long note costs what its first screen costs. Each stretch is
// read as a document of its own and ends only where that reads exactly as the whole note.

import { mayDefine, nextCut } from '../lib/markdownCuts';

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

export const STRETCH_SIZES: StretchSizes = { first: 4_000, rest: 10_000 };

/**
 * The stretches from the start of `text` until one starts at or after `reach` (at least one).
 * `closed` tells, for stretches already read, whether their last block ends at their cut; one
 * that runs on past it (an open code fence, say) takes in the text up to the next cut instead.
 */
export function planStretches(
  text: string,
  reach: number,
  closed: ReadonlyMap<string, boolean>,
  sizes: StretchSizes = STRETCH_SIZES,
): Stretch[] {
  // A definition anywhere changes how text everywhere reads: such a note is read whole.
  if (mayDefine(text)) return [{ from: 0, to: text.length, source: text }];
  const stretches: Stretch[] = [];
  let from = 0;
  do {
    let to = nextCut(text, from + (from === 0 ? sizes.first : sizes.rest));
    let source = text.slice(from, to);
    while (to < text.length && closed.get(source) === false) {
      to = nextCut(text, to);
      source = text.slice(from, to);
    }
    stretches.push({ from, to, source });
    from = to;
  } while (from < Math.min(reach, text.length));
  return stretches;
}

/** Whether the stretches show all of `text`, each ending where it reads as the whole does. */
export function planComplete(text: string, stretches: readonly Stretch[], closed: ReadonlyMap<string, boolean>): boolean {
  return (
    (stretches.at(-1)?.to ?? 0) >= text.length &&
    stretches.every((stretch) => stretch.to >= text.length || closed.get(stretch.source) === true)
  );
}
