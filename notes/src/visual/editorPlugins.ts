// Key bindings, input rules and the stock editing plugins of the visual editor.

import { baseKeymap, chainCommands, exitCode, setBlockType } from 'prosemirror-commands';
import { history, redo, undo } from 'prosemirror-history';
import { InputRule, inputRules, textblockTypeInputRule, undoInputRule, wrappingInputRule } from 'prosemirror-inputrules';
import { keymap } from 'prosemirror-keymap';
import { liftListItem, sinkListItem } from 'prosemirror-schema-list';
import { TextSelection, type Command, type EditorState, type Plugin } from 'prosemirror-state';
import { goToNextCell, tableEditing } from 'prosemirror-tables';
import {
  fenceToCodeBlock,
  linkableRange,
  splitItem,
  toggleCode,
  toggleEmphasis,
  toggleStrike,
  toggleStrong,
  toggleTasksInSelection,
} from './editorCommands';
import { nodes } from './schema';

export interface PluginHooks {
  /** "[[" was typed: the two brackets now stand at from..from+2. */
  openNotePicker(from: number): void;
}

const insertBreak: Command = (state, dispatch) => {
  if (!state.selection.$from.parent.type.contentMatch.matchType(nodes.hard_break)) return false;
  dispatch?.(state.tr.replaceSelectionWith(nodes.hard_break.create()).scrollIntoView());
  return true;
};

/** A line "---" becomes a divider followed by an empty paragraph. */
const dividerRule = new InputRule(/^---$/, (state: EditorState, _match, start, end) => {
  const $start = state.doc.resolve(start);
  if ($start.parent.type !== nodes.paragraph || end !== $start.end()) return null;
  const from = $start.before();
  const tr = state.tr.replaceWith(from, $start.after(), [nodes.horizontal_rule.create(), nodes.paragraph.create()]);
  return tr.setSelection(TextSelection.create(tr.doc, from + 2));
});

function wikiLinkRule(hooks: PluginHooks) {
  return new InputRule(/\[\[$/, (state, _match, start) => {
    if (linkableRange(state, state.selection.from)) setTimeout(() => hooks.openNotePicker(start), 0);
    return null;
  });
}

export function editorPlugins(hooks: PluginHooks): Plugin[] {
  const headingKeys: Record<string, Command> = { 'Ctrl-Shift-0': setBlockType(nodes.paragraph) };
  for (let level = 1; level <= 6; level += 1) headingKeys[`Ctrl-Shift-${level}`] = setBlockType(nodes.heading, { level });
  return [
    inputRules({
      rules: [
        textblockTypeInputRule(/^(#{1,6})\s$/, nodes.heading, (match) => ({ level: match[1].length })),
        wrappingInputRule(/^\s*>\s$/, nodes.blockquote),
        wrappingInputRule(/^\s?-\s$/, nodes.bullet_list),
        wrappingInputRule(
          /^(\d+)\.\s$/,
          nodes.ordered_list,
          (match) => ({ start: Number(match[1]) }),
          (match, node) => node.childCount + node.attrs.start === Number(match[1]),
        ),
        dividerRule,
        wikiLinkRule(hooks),
      ],
    }),
    keymap({
      'Mod-b': toggleStrong,
      'Mod-i': toggleEmphasis,
      'Mod-`': toggleCode,
      'Mod-/': toggleStrike,
      'Ctrl-Shift-\\': setBlockType(nodes.code_block),
      ...headingKeys,
      'Mod-z': undo,
      'Mod-y': redo,
      'Shift-Mod-z': redo,
      Backspace: undoInputRule,
      'Mod-Enter': toggleTasksInSelection,
      'Shift-Enter': chainCommands(exitCode, insertBreak),
      Enter: chainCommands(fenceToCodeBlock, splitItem),
      Tab: chainCommands(goToNextCell(1), sinkListItem(nodes.list_item)),
      'Shift-Tab': chainCommands(goToNextCell(-1), liftListItem(nodes.list_item)),
      // Claimed so that no editor binding runs; the workspace still sees the key.
      'Mod-k': () => true,
    }),
    keymap(baseKeymap),
    history(),
    tableEditing(),
  ];
}
