// Every way the user searches text takes any character literally: the search palette (its
// results and snippets), the find bar's matcher and the note list's filter.
import { describe, expect, it } from 'vitest';
import { paletteResults, snippets } from '../dialogs/paletteSearch';
import { textMatcher } from '../model/textSearch';
import type { Note } from '../model/types';
import { filteredNotes } from './derive';

const printableAscii = Array.from({ length: 0x7f - 0x20 }, (_, i) => String.fromCharCode(0x20 + i));
// Non-BMP (two code units each) and combining marks, alone and after a base letter.
const others = ['\u{1F600}', '\u{1D49C}', '\u{20BB7}', '\u0301', 'e\u0301', 'n\u0303', '\u0308'];

function note(body: string): Note {
  return {
    id: 'n1',
    editId: 'e1',
    title: 'Plan',
    folder: 'Notes',
    body,
    favorite: false,
    createdAt: 0,
    updatedAt: 0,
    deletedAt: null,
  };
}

/** Non-overlapping occurrences, case-insensitively; the table's texts keep their length when lower-cased. */
function occurrences(text: string, query: string): number[] {
  const haystack = text.toLowerCase();
  const needle = query.toLowerCase();
  const found: number[] = [];
  for (let at = haystack.indexOf(needle); at !== -1; at = haystack.indexOf(needle, at + needle.length)) found.push(at);
  return found;
}

describe('searching for any character', () => {
  const cases = [...printableAscii, ...others].flatMap((c) => [
    { label: JSON.stringify(c), query: c },
    { label: JSON.stringify(`x${c}y`), query: `x${c}y` },
  ]);

  it.each(cases)('finds $label literally in the palette, the find bar and the list filter', ({ query }) => {
    const body = `2026-12 follow-up src/a.ts X${query}Y ${query} and x${query.toUpperCase()}y end`;
    const expected = occurrences(body, query);
    expect(expected.length).toBeGreaterThan(0);

    // Find bar: every occurrence, at its offset in the original text.
    const matches = textMatcher(query)(body);
    expect(matches.map((m) => m.from)).toEqual(expected);
    for (const m of matches) expect(body.slice(m.from, m.to).toLowerCase()).toBe(query.toLowerCase());

    // Palette: the note is listed, and a snippet (if the text survives Markdown) quotes the match.
    expect(paletteResults([note(body)], query)).toHaveLength(1);
    expect(paletteResults([note('nothing here')], `${query}\u{1F4A4}`)).toHaveLength(0);
    const quoted = snippets(body, query);
    expect(quoted.length).toBeGreaterThan(0);
    if (query.trim() !== '' && quoted[0].match !== '') expect(quoted[0].match.toLowerCase()).toBe(query.trim().toLowerCase());

    // Note list filter.
    expect(filteredNotes([note(body)], query)).toHaveLength(1);
    expect(filteredNotes([note('nothing here')], `${query}\u{1F4A4}`)).toHaveLength(0);
  });

  it('quotes a hyphenated query found in the plain text', () => {
    const [first] = snippets('Read getting-started first, then follow-up notes.', 'getting-started');
    expect(first.match).toBe('getting-started');
    expect(textMatcher('react-markdown')('react react-markdown REACT-Markdown').map((m) => m.from)).toEqual([6, 21]);
  });
});
