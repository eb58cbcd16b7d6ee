import { describe, expect, it } from 'vitest';
import { noteContains } from './lowerText';
import { newNote } from './noteEdits';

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

  it('follows an edited note, which is a new object', () => {
    const note = newNote('Draft', 'Notes', 'old words');
    expect(noteContains(note, 'new', ' ')).toBe(false);
    expect(noteContains({ ...note, body: 'New words' }, 'new', ' ')).toBe(true);
  });
});
