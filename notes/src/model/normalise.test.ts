import { describe, expect, it } from 'vitest';
import { isValidNote, normaliseNotebook, READ_FAILURE } from './normalise';
import { ID, note } from './noteFixture.test-support';

describe('isValidNote', () => {
  const emoji = '\u{1F600}';
  it.each<[string, unknown, boolean]>([
    ['a well-formed note', note(), true],
    ['an upper- and lower-case hexadecimal id', note({ id: 'ABCDEF01-2345-6789-abcd-ef0123456789' }), true],
    ['an id of 35 characters', note({ id: ID.slice(1) }), false],
    ['an id of 37 characters', note({ id: `${ID}a` }), false],
    ['an id holding "g"', note({ id: `g${ID.slice(1)}` }), false],
    ['a title of 200 units', note({ title: 'x'.repeat(200) }), true],
    ['a title of 201 units', note({ title: 'x'.repeat(201) }), false],
    ['a body of 500,000 units', note({ body: 'x'.repeat(500_000) }), true],
    ['a body of 500,000 units and one emoji', note({ body: 'x'.repeat(499_999) + emoji }), false],
    ['a folder of 101 units', note({ folder: 'f'.repeat(101) }), false],
    ['an editId of 81 units', note({ editId: 'e'.repeat(81) }), false],
    ['createdAt as digits in quotes', { ...note(), createdAt: '12' }, false],
    ['updatedAt not finite', note({ updatedAt: Number.POSITIVE_INFINITY }), false],
    ['no deletedAt', (({ deletedAt: _, ...rest }) => rest)(note()), false],
    ['deletedAt a number', note({ deletedAt: 5 }), true],
    ['favorite as text', { ...note(), favorite: 'true' }, false],
    ['null', null, false],
    ['an array', [note()], false],
  ])('%s', (_, value, valid) => {
    expect(isValidNote(value)).toBe(valid);
  });
});

describe('normaliseNotebook', () => {
  it.each<[string, unknown]>([
    ['not an object', 'x'],
    ['no notes array', { notes: {} }],
    ['an invalid note', { notes: [note({ title: 'x'.repeat(201) })] }],
  ])('refuses %s', (_, value) => {
    expect(() => normaliseNotebook(value)).toThrow(READ_FAILURE);
  });

  it('fills defaults, keeps unknown members and filters shares', () => {
    const goodShare = {
      id: '01234567-89ab-cdef-0123-456789abcdef',
      key: 'k'.repeat(43),
      version: 1,
      expiresAt: null,
      sharedAt: 1,
      editId: 'e',
    };
    const result = normaliseNotebook({
      notes: [{ ...note(), extra: 'kept' }],
      settings: {
        theme: 'light',
        custom: { a: 1 },
        graphPhysics: { center: 5, distance: 10, repel: '2' },
        syncState: null,
        shares: { good: goodShare, upper: { ...goodShare, id: goodShare.id.toUpperCase() }, zero: { ...goodShare, version: 0 } },
      },
    });
    expect(result.notes[0].extra).toBe('kept');
    expect(result.settings).toMatchObject({
      theme: 'light',
      custom: { a: 1 },
      view: 'read',
      folders: [],
      graphPhysics: { center: 3, repel: 1, link: 1, distance: 20 },
      syncState: { versions: {} },
    });
    expect(Object.keys(result.settings.shares)).toEqual(['good']);
    expect(normaliseNotebook({ notes: [], settings: { shares: [] } }).settings.shares).toEqual({});
  });
});
