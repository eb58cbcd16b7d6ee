import { describe, expect, it } from 'vitest';
import { isValidNote } from './normalise';
import { findLinkedNote, noteLinks } from './noteText';
import { welcomeNotebook } from './welcome';

describe('welcomeNotebook', () => {
  const welcome = welcomeNotebook();
  it('holds six valid notes, the first selected, dated back step by step', () => {
    expect(welcome.notes.map((n) => n.title)).toEqual([
      'A little space for big ideas',
      'Making connections',
      'Your notes, everywhere',
      'Idea garden',
      'Reading list',
      'Vellumry',
    ]);
    expect(welcome.notes.every(isValidNote)).toBe(true);
    expect(welcome.settings.selectedId).toBe(welcome.notes[0].id);
    expect(welcome.settings.pristine).toBe(true);
    expect(welcome.notes.filter((n) => n.favorite).map((n) => n.title)).toEqual(['A little space for big ideas', 'Vellumry']);
    const [first, second] = welcome.notes;
    expect(first.updatedAt - second.updatedAt).toBe(240_000);
    expect(first.updatedAt - first.createdAt).toBe(86_400_000);
    expect(second.updatedAt - second.createdAt).toBe(2 * 86_400_000 - 240_000);
  });

  it('has every wiki link resolve to another welcome note', () => {
    for (const item of welcome.notes) {
      for (const target of noteLinks(item.body)) {
        const found = findLinkedNote(welcome.notes, target);
        expect(found, `${item.title} -> ${target}`).toBeDefined();
        expect(found).not.toBe(item);
      }
    }
  });
});
