import { CompletionContext } from '@codemirror/autocomplete';
import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import type { Note } from '../model/types';
import { tagCompletion, tagOptions, wikiLinkCompletion } from './completion';
import { utf8Length } from '../model/limits';

let counter = 0;
function note(title: string, body: string, deletedAt: number | null = null): Note {
  counter += 1;
  return {
    id: `00000000-0000-4000-8000-${String(counter).padStart(12, '0')}`,
    editId: 'e',
    title,
    folder: 'Notes',
    body,
    favorite: false,
    createdAt: 0,
    updatedAt: 0,
    deletedAt,
  };
}

function contextAt(text: string) {
  const state = EditorState.create({ doc: text });
  return new CompletionContext(state, text.length, false);
}

describe('wiki-link completion', () => {
  const notes = [note('Alpha', ''), note('Gone', '', 5), note('Beta', '')];
  const source = wikiLinkCompletion(() => notes);

  it.each<[string, number | null]>([
    ['see [[', 6],
    ['see [[Al', 6],
    ['see [[Al]', null],
    ['no link', null],
    ['[[x]] and [[be', 12],
  ])('%j', (text, from) => {
    const result = source(contextAt(text));
    if (from === null) {
      expect(result).toBeNull();
      return;
    }
    expect(result?.from).toBe(from);
    expect(result?.options.map((o) => o.label)).toEqual(['Alpha', 'Beta']);
  });

  it('offers nothing without notes, as in a sticky window', () => {
    expect(wikiLinkCompletion(() => [])(contextAt('[[a'))?.options).toEqual([]);
  });
});

describe('tag completion', () => {
  it('leaves out the typed tag when only the edited note holds it', () => {
    const alone = [note('A', '#ab #abc')];
    expect(tagOptions(alone, 'ab').map((o) => [o.label, o.detail])).toEqual([['abc', '1 note']]);
    const shared = [...alone, note('B', '#ab'), note('C', '#ab', 9)];
    expect(tagOptions(shared, 'ab').map((o) => [o.label, o.detail])).toEqual([
      ['ab', '2 notes'],
      ['abc', '1 note'],
    ]);
  });

  it.each<[string, number | null]>([
    ['#', null],
    ['word#ab', null],
    ['#ab', 1],
    ['text #a', 6],
  ])('%j', (text, from) => {
    const source = tagCompletion(() => [note('A', '#ab #abc'), note('B', '#ab')]);
    const result = source(contextAt(text));
    expect(result?.from ?? null).toBe(from);
  });
});

describe('utf8Length', () => {
  it.each<[string, number]>([
    ['', 0],
    ['abc', 3],
    ['é', 2],
    ['€', 3],
    ['\u{1F600}', 4],
    ['\ud800', 3],
    ['\udc00x', 4],
  ])('%j', (text, bytes) => {
    expect(utf8Length(text)).toBe(bytes);
    expect(utf8Length(text)).toBe(new TextEncoder().encode(text).length);
  });
});
