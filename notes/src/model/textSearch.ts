// Case-insensitive plain-text matching that reports offsets in the original text.
// Lower-casing the whole text first would shift offsets wherever lower-casing changes a
// string's length (for example "İ" becomes two code units), so the match runs on the
// original text with a case-insensitive Unicode pattern instead.

export interface TextMatch {
  from: number;
  to: number;
}

// Only the pattern syntax characters: with the `u` flag any other escaped character (such as
// `\-`) is a syntax error, so a query holding one would throw instead of matching.
function escapePattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

/**
 * A search for one query, compiled once: callers that search many texts for the same query
 * (every text node of a note) would otherwise build the pattern again for each of them.
 */
export function textMatcher(query: string): (text: string, limit?: number) => TextMatch[] {
  if (query === '') return () => [];
  const pattern = new RegExp(escapePattern(query), 'giu');
  return (text, limit = Number.POSITIVE_INFINITY) => {
    const matches: TextMatch[] = [];
    pattern.lastIndex = 0;
    for (let match = pattern.exec(text); match && matches.length < limit; match = pattern.exec(text)) {
      matches.push({ from: match.index, to: match.index + match[0].length });
    }
    return matches;
  };
}

export function findMatches(text: string, query: string, limit = Number.POSITIVE_INFINITY): TextMatch[] {
  return textMatcher(query)(text, limit);
}
