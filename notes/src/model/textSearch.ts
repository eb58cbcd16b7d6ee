// Case-insensitive plain-text matching that reports offsets in the original text.
// Lower-casing the whole text first would shift offsets wherever lower-casing changes a
// string's length (for example "İ" becomes two code units), so the match runs on the
// original text with a case-insensitive Unicode pattern instead.

export interface TextMatch {
  from: number;
  to: number;
}

function escapePattern(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
}

export function findMatches(text: string, query: string, limit = Number.POSITIVE_INFINITY): TextMatch[] {
  if (query === '') return [];
  const pattern = new RegExp(escapePattern(query), 'giu');
  const matches: TextMatch[] = [];
  for (const match of text.matchAll(pattern)) {
    if (matches.length >= limit) break;
    matches.push({ from: match.index, to: match.index + match[0].length });
  }
  return matches;
}
