// The find bar's two named highlights: the matches, and the current one.
//
// Both stay registered while the bar is open and are changed in place. WebKitGTK repaints a
// highlight's ranges when they are added to it or cleared from it, but not when the whole
// highlight leaves the registry, so dropping and re-adding highlights left earlier marks on
// screen.
//
// Only the matches on screen and about a screen either side are marked. Every marked range
// costs the engine work in each frame that follows a change anywhere in the page (each
// keystroke in the find field included), and most of up to 1,000 matches in a long note are
// far out of view.

export const ALL_MATCHES = 'vellumry-find';
export const CURRENT_MATCH = 'vellumry-find-current';

/** Matches marked either side of the current one until their places on screen are known. */
const AROUND_CURRENT = 150;

export interface FindHighlights {
  /** Marks the current match and the matches around it; an unchanged list is left as it is. */
  show(matches: readonly AbstractRange[], current: number): void;
  /** Marks the matches within a screen of the visible part of the page (reads the layout). */
  fitToScreen(): void;
  /** Clears both highlights (so the engine repaints what they covered) and unregisters them. */
  dispose(): void;
}

function replaceRanges(highlight: Highlight, ranges: readonly AbstractRange[]) {
  highlight.clear();
  for (const range of ranges) highlight.add(range);
}

function boxOf(range: AbstractRange): DOMRect | null {
  const node = range.startContainer;
  const element = node instanceof Element ? node : node.parentElement;
  return element?.isConnected ? element.getBoundingClientRect() : null;
}

/** The first index in [from, to) for which `past` holds, given that it holds for a suffix. */
function firstWhere(from: number, to: number, past: (index: number) => boolean): number {
  let low = from;
  let high = to;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (past(middle)) high = middle;
    else low = middle + 1;
  }
  return low;
}

/** The highlights of one open find bar, or nothing where the engine has no highlight registry. */
export function findHighlights(): FindHighlights | null {
  if (typeof CSS === 'undefined' || !('highlights' in CSS) || typeof Highlight === 'undefined') return null;
  const all = new Highlight();
  const current = new Highlight();
  CSS.highlights.set(ALL_MATCHES, all);
  CSS.highlights.set(CURRENT_MATCH, current);
  let matches: readonly AbstractRange[] = [];
  let marked = { from: 0, to: 0 };
  let shownCurrent: AbstractRange | undefined;

  const mark = (from: number, to: number) => {
    if (from === marked.from && to === marked.to) return;
    marked = { from, to };
    replaceRanges(all, matches.slice(from, to));
  };

  return {
    show(next, index) {
      if (next !== matches) {
        matches = next;
        marked = { from: -1, to: -1 };
      }
      mark(Math.max(0, index - AROUND_CURRENT), Math.min(matches.length, index + AROUND_CURRENT + 1));
      const nextCurrent = matches[index];
      if (nextCurrent !== shownCurrent) replaceRanges(current, nextCurrent ? [nextCurrent] : []);
      shownCurrent = nextCurrent;
    },
    fitToScreen() {
      if (matches.length === 0) return;
      const screen = window.innerHeight;
      // Matches follow the page from top to bottom; a hidden one (in a closed callout) has
      // an empty box and at worst shifts the edge of the marked stretch by a few matches.
      const from = firstWhere(0, matches.length, (index) => (boxOf(matches[index])?.bottom ?? 0) >= -screen);
      const to = firstWhere(from, matches.length, (index) => (boxOf(matches[index])?.top ?? 0) > 2 * screen);
      mark(from, to);
    },
    dispose() {
      all.clear();
      current.clear();
      // Only our own objects: a later find bar may already have registered its own.
      if (CSS.highlights.get(ALL_MATCHES) === all) CSS.highlights.delete(ALL_MATCHES);
      if (CSS.highlights.get(CURRENT_MATCH) === current) CSS.highlights.delete(CURRENT_MATCH);
    },
  };
}
