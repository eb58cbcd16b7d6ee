// Finds a text in what a note shows on screen: every text node under the root except the
// interface's own (captions, hints, cards), matched case-insensitively within the node.

import { textMatcher } from '../model/textSearch';

export const MAX_FIND_MATCHES = 1_000;

/** Interface text inside a note's content carries this attribute and is never searched. */
export const FIND_SKIP_ATTRIBUTE = 'data-find-skip';

function lastDescendant(node: Node): Node {
  let last = node;
  while (last.lastChild) last = last.lastChild;
  return last;
}

/**
 * Static ranges: live ones are each kept up to date by the document on every later change
 * anywhere in the page (each keystroke in the find field included), and cost more to make.
 * The find bar searches again whenever the content changes, so nothing needs them to follow.
 */
export function findRanges(root: Node, query: string, limit = MAX_FIND_MATCHES): StaticRange[] {
  if (query === '') return [];
  const matches = textMatcher(query);
  const document = root.ownerDocument ?? (root as Document);
  // A filtered walker calls back into script for every element, which costs several times
  // the search itself on long notes; the skipped parts are found once and jumped over instead.
  const skipped = (root as Partial<ParentNode>).querySelectorAll?.(`[${FIND_SKIP_ATTRIBUTE}]`) ?? [];
  let nextSkipped = 0;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const ranges: StaticRange[] = [];
  for (let node = walker.nextNode(); node && ranges.length < limit; node = walker.nextNode()) {
    // Both the skipped elements and the walk are in document order.
    let inside: Node | undefined;
    while (nextSkipped < skipped.length) {
      const position = skipped[nextSkipped].compareDocumentPosition(node);
      if (position & Node.DOCUMENT_POSITION_CONTAINED_BY) {
        inside = skipped[nextSkipped];
        break;
      }
      // Stop at a skipped element that lies after the node; pass the ones wholly before it.
      if (!(position & Node.DOCUMENT_POSITION_FOLLOWING)) break;
      nextSkipped += 1;
    }
    if (inside) {
      walker.currentNode = lastDescendant(inside);
      nextSkipped += 1;
      continue;
    }
    for (const match of matches((node as Text).data, limit - ranges.length)) {
      ranges.push(new StaticRange({ startContainer: node, startOffset: match.from, endContainer: node, endOffset: match.to }));
    }
  }
  return ranges;
}
