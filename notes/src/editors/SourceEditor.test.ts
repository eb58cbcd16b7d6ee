import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { MAX_MARKDOWN_BYTES, utf8Length } from '../model/limits';
import { byteLength, sizeLimit, textAfter } from './SourceEditor';

describe('the byte limit of the source editor', () => {
  it('keeps the UTF-8 length right through edits that cut surrogate pairs and touch many places', () => {
    const pieces = ['a', 'é', '€', '😀', '\n', '\ud83d', '\ude00', ''];
    let seed = 11;
    // The high bits of a small congruential generator: its low bits repeat too soon.
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >>> 12;
    let state = EditorState.create({ doc: 'start 😀 é € end', extensions: [sizeLimit] });
    for (let step = 0; step < 2000; step += 1) {
      const length = state.doc.length;
      const ranges = Array.from({ length: 1 + (next() % 3) }, () => {
        const from = next() % (length + 1);
        return { from, to: Math.min(length, from + (next() % 3)) };
      }).sort((a, b) => a.from - b.from);
      const changes = ranges
        .filter((range, i) => i === 0 || range.from >= ranges[i - 1].to)
        .map((range) => ({ ...range, insert: pieces[next() % pieces.length] + pieces[next() % pieces.length] }));
      state = state.update({ changes }).state;
      expect(state.field(byteLength)).toBe(utf8Length(state.doc.toString()));
    }
  });

  it('drops an edit that would pass the limit and takes one that reaches it', () => {
    const full = EditorState.create({ doc: 'x'.repeat(MAX_MARKDOWN_BYTES - 2), extensions: [sizeLimit] });
    const reaches = full.update({ changes: { from: 0, insert: 'é' } }).state;
    expect(reaches.field(byteLength)).toBe(MAX_MARKDOWN_BYTES);
    const passes = reaches.update({ changes: { from: 0, insert: 'y' } }).state;
    expect(passes.doc.length).toBe(reaches.doc.length);
    const replaces = reaches.update({ changes: { from: 0, to: 1, insert: '€' } }).state;
    expect(replaces.doc.toString()).toBe(reaches.doc.toString());
  });
});

describe('the text handed out after an edit', () => {
  it('equals the document after edits in many places, with line ends and astral characters', () => {
    let seed = 5;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) >>> 12;
    const pieces = ['a', '\n', '😀', 'line\nbreak', ''];
    let state = EditorState.create({ doc: 'one\ntwo 😀\nthree' });
    let text = state.doc.toString();
    for (let step = 0; step < 500; step += 1) {
      const length = state.doc.length;
      const from = next() % (length + 1);
      const second = Math.min(length, from + 2 + (next() % 4));
      const changes = [
        { from, to: Math.min(length, from + (next() % 3)), insert: pieces[next() % pieces.length] },
        ...(second + 1 <= length ? [{ from: second + 1, to: second + 1, insert: pieces[next() % pieces.length] }] : []),
      ];
      const tr = state.update({ changes });
      text = textAfter(text, state.doc.length, tr.changes) ?? 'not made';
      state = tr.state;
      expect(text).toBe(state.doc.toString());
    }
  });

  it('is not made from a text that is not the document', () => {
    const state = EditorState.create({ doc: 'a\r\nb' });
    expect(textAfter('a\r\nb', state.doc.length, state.update({ changes: { from: 0, insert: 'x' } }).changes)).toBeUndefined();
  });
});
