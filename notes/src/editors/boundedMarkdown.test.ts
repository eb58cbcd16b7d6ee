import { ensureSyntaxTree } from '@codemirror/language';
import { EditorState } from '@codemirror/state';
import { describe, expect, it } from 'vitest';
import { boundedMarkdown } from './boundedMarkdown';

/** The names of the nodes of the state's whole syntax tree. */
function nodeNames(state: EditorState): Set<string> {
  const names = new Set<string>();
  ensureSyntaxTree(state, state.doc.length, 60_000)!.iterate({ enter: (node) => void names.add(node.name) });
  return names;
}

describe('the source editor grammar', () => {
  it('leaves a text too complex to parse plain, and parses it again once it is simple', () => {
    let state = EditorState.create({ doc: 'Some *emphasis* here.\n', extensions: [boundedMarkdown()] });
    expect(nodeNames(state)).toContain('Emphasis');

    const deep = `${'>'.repeat(70_000)} *x*\n`;
    state = state.update({ changes: { from: state.doc.length, insert: deep } }).state;
    expect([...nodeNames(state)]).toEqual(['Document']);

    state = state.update({ changes: { from: state.doc.length - deep.length, to: state.doc.length } }).state;
    expect(nodeNames(state)).toContain('Emphasis');
  });

  it('checks the whole text again once enough was typed, not on every key', () => {
    let state = EditorState.create({ doc: 'Plain.\n\n', extensions: [boundedMarkdown()] });
    nodeNames(state);
    // Typed a key at a time, one paragraph of brackets turns too complex to parse.
    for (let typed = 0; typed < 5_000; typed += 1) {
      state = state.update({ changes: { from: state.doc.length, insert: typed % 2 ? '[' : ']' } }).state;
      ensureSyntaxTree(state, state.doc.length, 60_000);
    }
    expect([...nodeNames(state)]).toEqual(['Document']);
  });
});
