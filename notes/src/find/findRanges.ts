// Finds a text in what a note shows on screen: every text node under the root except the
// interface's own (captions, hints, cards), matched case-insensitively within the node.

import { findMatches } from '../model/textSearch';

export const MAX_FIND_MATCHES = 1_000;

/** Interface text inside a note's content carries this attribute and is never searched. */
export const FIND_SKIP_ATTRIBUTE = 'data-find-skip';

export function findRanges(root: Node, query: string, limit = MAX_FIND_MATCHES): Range[] {
  if (query === '') return [];
  const document = root.ownerDocument ?? (root as Document);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (node) =>
      node.nodeType === Node.ELEMENT_NODE && (node as Element).hasAttribute(FIND_SKIP_ATTRIBUTE)
        ? NodeFilter.FILTER_REJECT
        : NodeFilter.FILTER_ACCEPT,
  });
  const ranges: Range[] = [];
  for (let node = walker.nextNode(); node && ranges.length < limit; node = walker.nextNode()) {
    if (node.nodeType !== Node.TEXT_NODE) continue;
    for (const match of findMatches((node as Text).data, query, limit - ranges.length)) {
      const range = document.createRange();
      range.setStart(node, match.from);
      range.setEnd(node, match.to);
      ranges.push(range);
    }
  }
  return ranges;
}
