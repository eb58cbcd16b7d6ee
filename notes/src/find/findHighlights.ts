// The find bar's two named highlights: every match, and the current one.
//
// Both stay registered while the bar is open and are changed in place. WebKitGTK repaints a
// highlight's ranges when they are added to it or cleared from it, but not when the whole
// highlight leaves the registry, so dropping and re-adding highlights left earlier marks on
// screen. Changing them in place also spares the engines from matching a new highlight
// object against the page's styles on every keystroke.

export const ALL_MATCHES = 'vellumry-find';
export const CURRENT_MATCH = 'vellumry-find-current';

export interface FindHighlights {
  /** Marks the matches, and the current one apart; an unchanged list is left as it is. */
  show(matches: readonly AbstractRange[], current: AbstractRange | undefined): void;
  /** Clears both highlights (so the engine repaints what they covered) and unregisters them. */
  dispose(): void;
}

function replaceRanges(highlight: Highlight, ranges: readonly AbstractRange[]) {
  highlight.clear();
  for (const range of ranges) highlight.add(range);
}

/** The highlights of one open find bar, or nothing where the engine has no highlight registry. */
export function findHighlights(): FindHighlights | null {
  if (typeof CSS === 'undefined' || !('highlights' in CSS) || typeof Highlight === 'undefined') return null;
  const all = new Highlight();
  const current = new Highlight();
  CSS.highlights.set(ALL_MATCHES, all);
  CSS.highlights.set(CURRENT_MATCH, current);
  let shownMatches: readonly AbstractRange[] = [];
  let shownCurrent: AbstractRange | undefined;
  return {
    show(matches, next) {
      if (matches !== shownMatches) replaceRanges(all, matches);
      if (next !== shownCurrent) replaceRanges(current, next ? [next] : []);
      shownMatches = matches;
      shownCurrent = next;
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
