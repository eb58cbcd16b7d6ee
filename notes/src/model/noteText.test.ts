import { describe, expect, it } from 'vitest';
import { ID, note } from './noteFixture.test-support';
import { findLinkedNote, linksTo, linkTitle, noteLinks, noteTags, plainText, plainTextExcerpt, taskAt, toggleTask } from './noteText';

describe('tags and links', () => {
  it.each<[string, string[]]>([
    ['#Idea and #idea, #idea', ['Idea', 'idea']],
    ['# Heading\n## Plan', []],
    ['a#b', []],
    ['#a/b-c_d', ['a/b-c_d']],
    ['line\n#first\u00a0#second\t#ünïcode #日本 #42', ['first', 'second', 'ünïcode', '日本', '42']],
    ['`#code` #x', ['x']],
  ])('noteTags(%j)', (text, tags) => {
    expect(noteTags(text)).toEqual(tags);
  });

  it.each<[string, string[]]>([
    ['[[A]] and [[B|label]] and [[A]]', ['A', 'B']],
    ['`[[A]]` and\n```\n[[B]]\n```\n[[C]]', ['C']],
    ['[[ A |b]]', ['A']],
    ['[[]] [[|x]] [[a]b]]', []],
  ])('noteLinks(%j)', (text, links) => {
    expect(noteLinks(text)).toEqual(links);
  });

  it.each<[string, string]>([
    ['Folder/Note.md#Part', 'Note'],
    [' Plan ^block', 'Plan'],
    ['a/b/C.MD', 'C'],
    ['#Only heading', ''],
  ])('linkTitle(%j) = %j', (target, title) => {
    expect(linkTitle(target)).toBe(title);
  });

  it('findLinkedNote prefers the whole target, then its link title', () => {
    const garden = note({ title: 'idea garden' });
    const whole = note({ title: 'Projects/Idea Garden.md#Plan' });
    expect(findLinkedNote([garden], 'Projects/Idea Garden.md#Plan')).toBe(garden);
    expect(findLinkedNote([garden, whole], 'projects/idea garden.md#plan')).toBe(whole);
    expect(findLinkedNote([garden], '#Plan')).toBeUndefined();
    // Of two notes with one title, the first in the notebook.
    expect(findLinkedNote([garden, note({ title: 'Idea Garden' })], 'IDEA GARDEN')).toBe(garden);
  });

  it.each<[string, string, boolean]>([
    [' Idea Garden ', 'idea garden', true],
    ['x/Idea garden.md', 'Idea Garden', true],
    ['Idea', ' Idea', false],
  ])('linksTo(%j, %j)', (target, title, result) => {
    expect(linksTo(target, title)).toBe(result);
  });
});

describe('tasks', () => {
  const text = 'intro\n  - [ ] open task \n1) [x] done\n* [X]\n- [] not a task';
  it.each<[number, ReturnType<typeof taskAt>]>([
    [6, { mark: 11, checked: false, text: 'open task' }],
    [8, { mark: 11, checked: false, text: 'open task' }],
    [25, { mark: 29, checked: true, text: 'done' }],
    [37, { mark: 40, checked: true, text: '' }],
    [42, undefined],
    [9, undefined],
    [-1, undefined],
    [1.5, undefined],
    [text.length, undefined],
  ])('taskAt offset %d', (offset, task) => {
    expect(taskAt(text, offset)).toEqual(task);
  });

  it('toggles a task mark and leaves other offsets alone', () => {
    expect(toggleTask(text, 6)).toBe(text.replace('- [ ]', '- [x]'));
    expect(toggleTask(text, 25)).toBe(text.replace('1) [x]', '1) [ ]'));
    expect(toggleTask(text, 9)).toBeUndefined();
  });

  it('looks no further than 64 characters from the offset', () => {
    expect(taskAt(`${' '.repeat(60)}- [ ] x`, 0)).toBeUndefined();
    expect(taskAt(`${' '.repeat(59)}- [ ] x`, 0)?.mark).toBe(62);
  });
});

describe('plainText', () => {
  it.each<[string, string]>([
    ['## Plan\n- [x] **Done** [[A|see A]]', 'Plan Done see A'],
    ['```js\ncode\n```after', 'after'],
    ['> > quoted _word_\n1. [ ] ~~old~~', 'quoted word old'],
    ['![alt](a.png) [link](https://x) [[Target]]', 'alt link Target'],
    ['#tag stays\n####### seven', '#tag stays ####### seven'],
    ['   \n\t', ''],
  ])('plainText(%j)', (text, plain) => {
    expect(plainText(text)).toBe(plain);
  });

  it('drops the leading marks of each line as the pattern for them reads them', () => {
    // The marks are read by hand for speed; this pattern says what they are.
    const marks = /^[ \t]*(?:>[ \t]?)*(?:(?:[-*+]|\d{1,9}[.)])[ \t]+)?(?:\[[ xX]\][ \t]+)?(?:#{1,6}[ \t]+)?/gm;
    const pieces = [
      ' ',
      '\t',
      '>',
      '> ',
      '-',
      '* ',
      '+\t',
      '1.',
      '123456789. ',
      '1234567890. ',
      '3) ',
      '[ ] ',
      '[x]',
      '[X]\t',
      '[y] ',
      '# ',
      '###### ',
      '#######',
      'a',
      '\r',
      '\n',
      '\r\n',
      '\u2028',
    ];
    let seed = 11;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >>> 12;
    for (let sample = 0; sample < 3000; sample += 1) {
      const text = Array.from({ length: 1 + (next() % 12) }, () => pieces[next() % pieces.length]).join('');
      const expected = text
        .replace(marks, '')
        .replace(/[*_`~[\]]/g, '')
        .replace(/\s+/g, ' ')
        .trim();
      expect(plainText(text), JSON.stringify(text)).toBe(expected);
    }
  });

  it('gives an excerpt equal to the start of the whole plain text', () => {
    // Long bodies whose first lines are code, links and markup, so the cut falls inside or
    // beside every construct the plain form rewrites.
    const pieces = ['```', 'code line', '[[Target|label]]', '## Heading', '- [x] task', '`tick`', '', '   ', 'word '.repeat(40)];
    let seed = 7;
    // The high bits of a small congruential generator: its low bits repeat too soon.
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >>> 12;
    for (let body = 0; body < 60; body += 1) {
      const lines = Array.from({ length: 40 + (next() % 400) }, () => pieces[next() % pieces.length]);
      const text = lines.join(next() % 2 ? '\n' : '\r\n');
      for (const units of [1, 100, 125, 180, 5000]) {
        expect(plainTextExcerpt(text, units)).toBe(plainText(text).slice(0, units));
      }
    }
  });

  it('gives the same excerpt when a long line is cut inside, whatever lies across the cut', () => {
    // A short excerpt is first cut at 256 units. Marks that read as nothing fill the line up
    // to a few letters before it, so what lies across the cut lands inside the excerpt.
    const across = ['[[Target|label]]', '[link](https://x)', '\r   123456789. [x] ## Head', '\u2028> > - quoted', '``` code ```', '😀😀😀'];
    for (const piece of across) {
      for (let shift = 0; shift <= piece.length; shift += 1) {
        const head = `${'*'.repeat(246 - shift)}abcdefghij`;
        for (const tail of [' tail'.repeat(3000), `${' tail'.repeat(3000)}\nnext [[line]]`]) {
          const text = head + piece + tail;
          for (const units of [1, 12, 16, 24, 125]) {
            expect(plainTextExcerpt(text, units)).toBe(plainText(text).slice(0, units));
          }
        }
      }
    }
  });
});

describe('backlinksOf', () => {
  it('lists the other live notes that link to the title, by whole target or link title', async () => {
    const { backlinksOf } = await import('./noteText');
    const target = note({ id: ID.replace('0', 'a'), title: 'Idea Garden' });
    const links = [
      note({ id: ID.replace('0', 'b'), body: 'see [[idea garden]]' }),
      note({ id: ID.replace('0', 'c'), body: 'see [[Projects/Idea Garden.md#Plan|x]]' }),
      note({ id: ID.replace('0', 'd'), body: 'see `[[Idea Garden]]`' }),
      note({ id: ID.replace('0', 'e'), body: 'see [[Idea]]' }),
      { ...target, body: '[[Idea Garden]]' },
    ];
    expect(backlinksOf(target, links).map((n) => n.id)).toEqual([links[0].id, links[1].id]);
  });
});

describe('indexNotesUntil', () => {
  it('goes on in slices until every note is indexed, each slice stopping at its deadline', async () => {
    const { indexNotesUntil, tagsOfNote } = await import('./noteText');
    const notes = Array.from({ length: 100 }, (_, i) => note({ id: ID.replace('0', (i % 10).toString()), body: `#t${i}` }));
    let time = 0;
    const clock = () => (time += 1);
    const stops: number[] = [];
    for (let at = 0; at < notes.length;) {
      const next = indexNotesUntil(notes, at, time + 1, clock);
      expect(next).toBeGreaterThan(at);
      stops.push(next);
      at = next;
    }
    expect(stops.length).toBeGreaterThan(1);
    expect(stops.at(-1)).toBe(notes.length);
    expect(tagsOfNote(notes[42])).toEqual(['t42']);
  });
});
