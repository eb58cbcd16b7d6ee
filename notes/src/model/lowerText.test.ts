import { describe, expect, it } from 'vitest';
import { lowerNote, noteContains } from './lowerText';
import { newNote, updateNote } from './noteEdits';

describe('noteContains', () => {
  // Each row: the joined text `title + separator + body` lower-cased holds the needle, or not.
  const rows: { title: string; body: string; needle: string; separator: string; found: boolean }[] = [
    { title: 'Weekly PLAN', body: 'nothing', needle: 'plan', separator: ' ', found: true },
    { title: 'Weekly', body: 'the PLAN is', needle: 'plan', separator: '\n', found: true },
    { title: 'Weekly', body: 'nothing', needle: 'plan', separator: ' ', found: false },
    { title: 'Big Plan', body: 'Starts now', needle: 'plan starts', separator: ' ', found: true },
    { title: 'Big Plan', body: 'Starts now', needle: 'plan starts', separator: '\n', found: false },
    { title: 'Big Plan', body: 'Starts now', needle: 'plan\nstarts', separator: '\n', found: true },
    { title: 'Big Plan', body: 'Starts now', needle: 'big plan starts now', separator: ' ', found: true },
    { title: 'Big Plan', body: 'Starts now', needle: 'plan  starts', separator: ' ', found: false },
    { title: 'İstanbul', body: 'Trip', needle: 'i̇stanbul trip', separator: ' ', found: true },
    { title: 'Notes', body: '', needle: 'notes ', separator: ' ', found: true },
    { title: 'Anything', body: 'at all', needle: '', separator: ' ', found: true },
  ];
  it.each(rows)('$needle in "$title" + "$body" with %#', ({ title, body, needle, separator, found }) => {
    const note = newNote(title, 'Notes', body);
    expect(noteContains(note, needle, separator)).toBe(found);
    // The same answer as lower-casing the joined text.
    expect(`${title}${separator}${body}`.toLocaleLowerCase().includes(needle)).toBe(found);
  });

  it('keeps prepared texts that follow edits: a changed note is found by its new words, not its old', () => {
    const draft = newNote('Draft', 'Notes', 'Old Words');
    const other = newNote('Other', 'Notes', 'Old words too');
    lowerNote(draft);
    lowerNote(other);
    expect(noteContains(draft, 'old', ' ')).toBe(true);
    const edited = updateNote(draft, { title: 'Final', body: 'New Words' });
    lowerNote(edited);
    for (const [needle, found] of [
      ['old', false],
      ['draft', false],
      ['new words', true],
      ['final new', true],
    ] as const) {
      expect(noteContains(edited, needle, ' '), needle).toBe(found);
    }
    expect(noteContains(other, 'old', ' ')).toBe(true);
  });

  // Short and long notes keep sets of triples of different sizes.
  const pieces = 'Ünïcode 😀 text, tabs\tand\nlines; İstanbul ǅ ß 12345 #tag [[Link]]';
  it.each([pieces, Array.from({ length: 60 }, (_, i) => `${pieces} ${i * 7919}`).join('\n')])(
    'finds every piece of a note, whatever its characters (%#)',
    (body) => {
      const note = newNote('Title', 'Notes', body);
      const lower = body.toLocaleLowerCase();
      for (let length = 1; length <= 8; length += 1) {
        for (let at = 0; at + length <= lower.length; at += 1) {
          if (!noteContains(note, lower.slice(at, at + length), ' ')) expect.fail(`"${lower.slice(at, at + length)}" not found`);
        }
      }
    },
  );

  it('answers each needle afresh, also after a longer needle, one it does not extend or another separator', () => {
    const note = newNote('Big Plan', 'Notes', 'b only');
    const asked: [string, string, boolean][] = [
      ['ab', ' ', false],
      ['abc', ' ', false],
      ['b', ' ', true],
      ['b o', ' ', true],
      ['b ox', ' ', false],
      ['only', ' ', true],
      ['plan\n', ' ', false],
      ['plan\nb o', '\n', true],
      ['plan b', '\n', false],
      ['plan b o', ' ', true],
    ];
    for (const [needle, separator, found] of asked) expect(noteContains(note, needle, separator), JSON.stringify(needle)).toBe(found);
  });
});
