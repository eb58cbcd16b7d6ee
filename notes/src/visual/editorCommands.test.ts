import { EditorState, TextSelection, type Command } from 'prosemirror-state';
import { describe, expect, it } from 'vitest';
import { insertDivider, insertTable, splitItem, toggleChecklist, toggleList, toggleTasksInSelection, toolbarState } from './editorCommands';
import { RoundTrip } from './roundTrip';

/** An editor state over `markdown` with the cursor just after the first occurrence of `at`. */
function stateAt(markdown: string, at: string, to?: string) {
  const trip = new RoundTrip(markdown);
  let from = -1;
  let end = -1;
  trip.doc.descendants((node, pos) => {
    if (!node.isText) return true;
    const index = node.text!.indexOf(at);
    if (from < 0 && index >= 0) from = pos + index + at.length;
    const last = to === undefined ? -1 : node.text!.indexOf(to);
    if (last >= 0) end = pos + last + to!.length;
    return false;
  });
  const state = EditorState.create({ doc: trip.doc });
  return { trip, state: state.apply(state.tr.setSelection(TextSelection.create(state.doc, from, end < 0 ? from : end))) };
}

function run(markdown: string, at: string, command: Command, to?: string) {
  const { trip, state } = stateAt(markdown, at, to);
  let next = state;
  const acted = command(state, (tr) => (next = state.apply(tr)));
  return { acted, markdown: trip.serialize(next.doc), state: next };
}

describe('toolbar state', () => {
  it.each([
    ['# Head', 'He', { block: 'h1', list: '', table: false }],
    ['```\ncode\n```', 'co', { block: 'code' }],
    ['- [ ] task', 'ta', { list: 'task' }],
    ['3. item', 'it', { list: 'ordered' }],
    ['- item\n  - inner', 'in', { list: 'item' }],
    ['|a|b|\n|-|-|\n|c|d|', 'c', { table: true, block: 'paragraph' }],
    ['**bold** and [link](https://x.org)', 'bo', { strong: true, link: false }],
    ['**bold** and [link](https://x.org)', 'li', { strong: false, link: true }],
  ])('in %j', (markdown, at, expected) => {
    expect(toolbarState(stateAt(markdown, at).state)).toMatchObject(expected);
  });
});

describe('editing commands', () => {
  it.each([
    ['Enter in a done task starts an open task', '- [x] done', 'done', splitItem, undefined, '- [x] done\n- [ ] '],
    ['Ctrl-Enter over one done and one open task ticks both', '- [x] a\n- [ ] b', 'a', toggleTasksInSelection, 'b', '- [x] a\n- [x] b'],
    ['Ctrl-Enter over two done tasks unticks both', '- [x] a\n- [x] b', 'a', toggleTasksInSelection, 'b', '- [ ] a\n- [ ] b'],
    ['Checklist makes a paragraph a task', 'plain', 'pla', toggleChecklist, undefined, '- [ ] plain'],
    ['Checklist on tasks makes them plain items', '- [x] a\n- [ ] b', 'a', toggleChecklist, 'b', '- a\n- b'],
    ['Numbered list switches a bullet list', '- a\n- b', 'a', toggleList(true), undefined, '1. a\n2. b'],
    ['Bullet list on a bullet item lifts it out', '- a', 'a', toggleList(false), undefined, 'a'],
    ['Divider goes after the current block', 'one\n\ntwo', 'on', insertDivider, undefined, 'one\n\n***\n\n\n\ntwo'],
  ])('%s', (_name, markdown, at, command, to, expected) => {
    const result = run(markdown, at, command, to);
    expect(result.acted).toBe(true);
    expect(result.markdown).toBe(expected);
  });

  it('leaves Ctrl-Enter to the editor in a list without tasks', () => {
    expect(run('- a\n- b', 'a', toggleTasksInSelection).acted).toBe(false);
  });

  it('inserts a table with the cursor in its first header cell', () => {
    const { markdown, state } = run('one', 'on', insertTable);
    expect(markdown).toBe('one\n\n| Column | Column |\n| ------ | ------ |\n|        |        |');
    expect(state.selection.$head.parent.type.name).toBe('table_header');
    expect(state.selection.$head.parentOffset).toBe(0);
  });
});
