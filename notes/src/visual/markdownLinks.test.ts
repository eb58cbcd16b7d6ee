import { describe, expect, it } from 'vitest';
import type { Note } from '../model/types';
import { isPickableWebLink, isSafeLink, isWebLink, parseWikiLink } from './markdownLinks';
import { noteOptions, wikiLinkFor } from './pickerOptions';

describe('wiki-link parse', () => {
  it.each([
    ['[[Plan]]', { title: 'Plan', label: 'Plan' }],
    ['[[ Plan | the plan ]]', { title: 'Plan', label: 'the plan' }],
    ['[[Plan|]]', null],
    ['[[|alias]]', null],
    ['[[   ]]', null],
    ['[[a\nb]]', null],
    ['[[a]] tail', null],
    ['[[a|b|c]]', { title: 'a', label: 'b|c' }],
  ])('%j', (text, expected) => {
    expect(parseWikiLink(text)).toEqual(expected);
  });
});

describe('link safety', () => {
  it.each([
    ['https://example.org/a b', false, false, false],
    ['https://example.org', true, true, true],
    ['HTTP://x', true, true, true],
    ['mailto:a@b.c', true, false, true],
    ['tel:123', true, false, false],
    ['ftp://x', false, false, false],
    ['javascript:alert(1)', false, false, false],
    ['//evil.example', false, false, false],
    ['notes/a:b', true, false, false],
    ['#top', true, false, false],
    ['a\u0000b', false, false, false],
  ])('%j', (address, safe, web, pickable) => {
    expect([isSafeLink(address), isWebLink(address), isPickableWebLink(address)]).toEqual([safe, web, pickable]);
  });
});

const note = (title: string, changes: Partial<Note> = {}): Note =>
  ({ id: title, title, folder: 'Notes', body: '', deletedAt: null, ...changes }) as Note;

describe('link picker options', () => {
  const notes = [
    note('Plans'),
    note('A|B'),
    note('   '),
    note('Old plan', { deletedAt: 1 }),
    ...Array.from({ length: 10 }, (_, i) => note(`Plan ${i}`)),
  ];
  it.each([
    ['', ['Plans', 'Plan 0', 'Plan 1', 'Plan 2', 'Plan 3', 'Plan 4', 'Plan 5', 'Plan 6'], false],
    ['plans', ['Plans'], false],
    [' PLAN 9 ', ['Plan 9'], false],
    ['Budget', ['Budget'], true],
    ['a|b', [], false],
    ['old', ['old'], true],
  ])('for %j', (input, titles, fresh) => {
    const options = noteOptions(notes, input);
    expect(options.map((option) => option.title)).toEqual(titles);
    expect(options.at(-1)?.fresh ?? false).toBe(fresh);
    if (fresh) expect(options.at(-1)?.detail).toBe('New note link');
  });

  it.each([
    ['Plans', 'big idea', '[[Plans|big idea]]'],
    ['big idea', 'big idea', '[[big idea]]'],
    ['Plans', '', '[[Plans]]'],
    ['Plans', ' [|] ', '[[Plans]]'],
    ['Plans', 'a [b]|c\nd', '[[Plans|a bcd]]'],
  ])('links %j labelled %j', (title, label, link) => {
    expect(wikiLinkFor(title, label)).toBe(link);
    expect(parseWikiLink(link)?.title).toBe(title);
  });
});
