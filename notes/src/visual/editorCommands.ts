// Editing commands of the visual editor and the toolbar state read from the selection.

import { lift, setBlockType, toggleMark, wrapIn } from 'prosemirror-commands';
import { Fragment, type MarkType, type Node as PMNode, type NodeType } from 'prosemirror-model';
import { liftListItem, splitListItem, wrapInList } from 'prosemirror-schema-list';
import { TextSelection, type Command, type EditorState, type Selection, type Transaction } from 'prosemirror-state';
import { marks, nodes, schema } from './schema';

/** Marks transactions that tick or untick tasks, or make items tasks. */
export const TASK_EVENT = 'input.task';

export interface ToolbarState {
  strong: boolean;
  emphasis: boolean;
  strike: boolean;
  code: boolean;
  link: boolean;
  block: string;
  list: '' | 'item' | 'ordered' | 'task';
  table: boolean;
}

export const EMPTY_TOOLBAR: ToolbarState = {
  strong: false,
  emphasis: false,
  strike: false,
  code: false,
  link: false,
  block: 'paragraph',
  list: '',
  table: false,
};

function markActive(state: EditorState, type: MarkType): boolean {
  const active = state.storedMarks ?? state.selection.$head.marks();
  return type.isInSet(active) !== undefined;
}

export function toolbarState(state: EditorState): ToolbarState {
  const $head = state.selection.$head;
  const parent = $head.parent;
  const block = parent.type === nodes.heading ? `h${parent.attrs.level}` : parent.type === nodes.code_block ? 'code' : 'paragraph';
  let list: ToolbarState['list'] = '';
  let table = false;
  for (let depth = $head.depth; depth > 0; depth -= 1) {
    const node = $head.node(depth);
    if (list === '' && node.type === nodes.list_item) {
      list = node.attrs.task ? 'task' : $head.node(depth - 1).type === nodes.ordered_list ? 'ordered' : 'item';
    }
    if (node.type === nodes.table) table = true;
  }
  return {
    strong: markActive(state, marks.strong),
    emphasis: markActive(state, marks.em),
    strike: markActive(state, marks.strike),
    code: markActive(state, marks.code),
    link: markActive(state, marks.link),
    block,
    list,
    table,
  };
}

export const sameToolbar = (a: ToolbarState, b: ToolbarState) =>
  (Object.keys(a) as (keyof ToolbarState)[]).every((key) => a[key] === b[key]);

/** Positions of the list items that hold the selection: each text block's nearest item, once. */
export function listItemsOf(doc: PMNode, selection: Selection): number[] {
  const found = new Set<number>();
  const collect = (inside: number) => {
    const $pos = doc.resolve(inside);
    for (let depth = $pos.depth; depth > 0; depth -= 1) {
      if ($pos.node(depth).type === nodes.list_item) {
        found.add($pos.before(depth));
        return;
      }
    }
  };
  const { from, to } = selection;
  collect(from);
  doc.nodesBetween(from, to, (node, pos) => {
    if (node.isTextblock) {
      collect(pos + 1);
      return false;
    }
    return true;
  });
  return [...found].sort((a, b) => a - b);
}

/** Ticks every task among `items`, or unticks them all when all are done. */
export function toggleTasks(tr: Transaction, items: number[]): boolean {
  const tasks = items.filter((pos) => tr.doc.nodeAt(pos)?.attrs.task);
  if (tasks.length === 0) return false;
  const done = !tasks.every((pos) => tr.doc.nodeAt(pos)!.attrs.done);
  for (const pos of tasks) {
    const item = tr.doc.nodeAt(pos)!;
    if (item.attrs.done !== done) tr.setNodeMarkup(pos, null, { ...item.attrs, done });
  }
  tr.setMeta('userEvent', TASK_EVENT);
  return true;
}

export const toggleTasksInSelection: Command = (state, dispatch) => {
  const tr = state.tr;
  if (!toggleTasks(tr, listItemsOf(state.doc, state.selection))) return false;
  dispatch?.(tr);
  return true;
};

/** Makes the selection's items tasks, or plain items when all already are; a paragraph becomes a task list. */
export const toggleChecklist: Command = (state, dispatch) => {
  let tr = state.tr;
  let items = listItemsOf(state.doc, state.selection);
  if (items.length === 0) {
    let wrapped: Transaction | null = null;
    wrapInList(nodes.bullet_list)(state, (next) => {
      wrapped = next;
    });
    if (!wrapped) return false;
    tr = wrapped;
    items = listItemsOf(tr.doc, tr.selection);
    if (items.length === 0) return false;
  }
  const allTasks = items.every((pos) => tr.doc.nodeAt(pos)!.attrs.task);
  for (const pos of items) {
    const item = tr.doc.nodeAt(pos)!;
    tr.setNodeMarkup(pos, null, allTasks ? { task: false, done: false } : { ...item.attrs, task: true });
  }
  tr.setMeta('userEvent', TASK_EVENT);
  dispatch?.(tr);
  return true;
};

/** Enter in a list item: the new item is a task when the old one was, but never ticked. */
export const splitItem: Command = (state, dispatch) => {
  const $from = state.selection.$from;
  let oldItem = -1;
  for (let depth = $from.depth; depth > 0; depth -= 1) {
    if ($from.node(depth).type === nodes.list_item) {
      oldItem = $from.before(depth);
      break;
    }
  }
  return splitListItem(nodes.list_item)(
    state,
    dispatch &&
      ((tr) => {
        const $at = tr.selection.$from;
        for (let depth = $at.depth; depth > 0; depth -= 1) {
          const item = $at.node(depth);
          if (item.type !== nodes.list_item) continue;
          const start = $at.before(depth);
          const previous = tr.doc.resolve(start).nodeBefore;
          const split = previous !== null && oldItem >= 0 && tr.mapping.map(oldItem) === start - previous.nodeSize;
          if (split && item.attrs.done) tr.setNodeMarkup(start, null, { ...item.attrs, done: false });
          break;
        }
        dispatch(tr);
      }),
  );
};

export const setTextBlock = (type: NodeType, attrs?: Record<string, unknown>): Command => setBlockType(type, attrs);

export const toggleCodeBlock: Command = (state, dispatch) =>
  state.selection.$head.parent.type === nodes.code_block
    ? setBlockType(nodes.paragraph)(state, dispatch)
    : setBlockType(nodes.code_block)(state, dispatch);

/** Bullet or numbered list: off when already that kind, switched when the other kind, else on. */
export function toggleList(ordered: boolean): Command {
  const type = ordered ? nodes.ordered_list : nodes.bullet_list;
  return (state, dispatch) => {
    const $head = state.selection.$head;
    for (let depth = $head.depth; depth > 0; depth -= 1) {
      const node = $head.node(depth);
      if (node.type === nodes.bullet_list || node.type === nodes.ordered_list) {
        if (node.type === type) return liftListItem(nodes.list_item)(state, dispatch);
        dispatch?.(state.tr.setNodeMarkup($head.before(depth), type, ordered ? { start: 1 } : null));
        return true;
      }
    }
    return wrapInList(type, ordered ? { start: 1 } : null)(state, dispatch);
  };
}

export const toggleStrong = toggleMark(marks.strong);
export const toggleEmphasis = toggleMark(marks.em);
export const toggleStrike = toggleMark(marks.strike);
export const toggleCode = toggleMark(marks.code);
export const wrapQuote: Command = (state, dispatch) => wrapIn(nodes.blockquote)(state, dispatch) || lift(state, dispatch);

/** After the top-level block that holds the selection head, or at the end of the document. */
function afterCurrentBlock(state: EditorState): number {
  const $head = state.selection.$head;
  return $head.depth === 0 ? state.doc.content.size : $head.after(1);
}

function insertAfterBlock(content: PMNode[], cursorOffset: number): Command {
  return (state, dispatch) => {
    const at = afterCurrentBlock(state);
    if (dispatch) {
      const tr = state.tr.insert(at, Fragment.fromArray(content));
      tr.setSelection(TextSelection.near(tr.doc.resolve(at + cursorOffset)));
      dispatch(tr.scrollIntoView());
    }
    return true;
  };
}

export const insertDivider: Command = (state, dispatch) =>
  insertAfterBlock([nodes.horizontal_rule.create(), nodes.paragraph.create()], 2)(state, dispatch);

export const insertTable: Command = (state, dispatch) => {
  const header = () => nodes.table_header.create(null, schema.text('Column'));
  const table = nodes.table.create(null, [
    nodes.table_row.create(null, [header(), header()]),
    nodes.table_row.create(null, [nodes.table_cell.create(), nodes.table_cell.create()]),
  ]);
  return insertAfterBlock([table], 3)(state, dispatch);
};

/** Enter at the end of a short paragraph reading "```lang" starts a code block in that language. */
export const fenceToCodeBlock: Command = (state, dispatch) => {
  const { $head, empty } = state.selection;
  const parent = $head.parent;
  if (!empty || parent.type !== nodes.paragraph || $head.parentOffset !== parent.content.size) return false;
  const text = parent.textContent;
  const match = /^```([^\s`]*)$/.exec(text);
  if (!match || text.length > 20 || parent.childCount > 1) return false;
  if (dispatch) {
    const start = $head.before();
    const tr = state.tr.replaceWith(start, $head.after(), nodes.code_block.create({ language: match[1] }));
    tr.setSelection(TextSelection.create(tr.doc, start + 1));
    dispatch(tr.scrollIntoView());
  }
  return true;
};

/** Whether a wiki link may stand at this range: never inside code. */
export function linkableRange(state: EditorState, from: number): boolean {
  const $from = state.doc.resolve(from);
  if ($from.parent.type.spec.code) return false;
  const active = from === state.selection.from ? (state.storedMarks ?? $from.marks()) : $from.marks();
  return !marks.code.isInSet(active);
}
