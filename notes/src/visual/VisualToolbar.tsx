// The visual editor's formatting toolbar.

import {
  BetweenHorizontalEnd,
  BetweenVerticalEnd,
  Bold,
  Code,
  FileCode,
  Heading1,
  Heading2,
  Heading3,
  Italic,
  Link,
  Link2,
  List,
  ListOrdered,
  ListTodo,
  Minus,
  Quote,
  Redo2,
  SquareCode,
  Strikethrough,
  Table,
  Type,
  Undo2,
} from 'lucide-react';
import { memo, type ReactNode } from 'react';
import type { ToolbarState } from './editorCommands';

export type ToolAction =
  | 'paragraph'
  | 'h1'
  | 'h2'
  | 'h3'
  | 'strong'
  | 'emphasis'
  | 'strike'
  | 'code'
  | 'note-link'
  | 'web-link'
  | 'bullet'
  | 'ordered'
  | 'checklist'
  | 'quote'
  | 'code-block'
  | 'divider'
  | 'table'
  | 'add-row'
  | 'add-column'
  | 'undo'
  | 'redo';

/** The accessible name: the label without a trailing "(…)" such as a shortcut. */
export const accessibleLabel = (label: string) => label.replace(/\s*\([^()]*\)$/, '');

interface Tool {
  action: ToolAction;
  label: string;
  icon: ReactNode;
  pressed?(state: ToolbarState): boolean;
  shown?(state: ToolbarState): boolean;
}

const SIZE = 15;

const GROUPS: { label?: string; tools: Tool[] }[] = [
  {
    label: 'Text style',
    tools: [
      { action: 'paragraph', label: 'Text', icon: <Type size={SIZE} />, pressed: (s) => s.block === 'paragraph' },
      { action: 'h1', label: 'Heading 1', icon: <Heading1 size={SIZE} />, pressed: (s) => s.block === 'h1' },
      { action: 'h2', label: 'Heading 2', icon: <Heading2 size={SIZE} />, pressed: (s) => s.block === 'h2' },
      { action: 'h3', label: 'Heading 3', icon: <Heading3 size={SIZE} />, pressed: (s) => s.block === 'h3' },
    ],
  },
  {
    tools: [
      { action: 'strong', label: 'Bold (Ctrl B)', icon: <Bold size={SIZE} />, pressed: (s) => s.strong },
      { action: 'emphasis', label: 'Italic (Ctrl I)', icon: <Italic size={SIZE} />, pressed: (s) => s.emphasis },
      { action: 'strike', label: 'Strikethrough', icon: <Strikethrough size={SIZE} />, pressed: (s) => s.strike },
      { action: 'code', label: 'Inline code', icon: <Code size={SIZE} />, pressed: (s) => s.code },
    ],
  },
  {
    tools: [
      { action: 'note-link', label: 'Link a note ([[)', icon: <Link2 size={SIZE} /> },
      { action: 'web-link', label: 'Web link', icon: <Link size={SIZE} />, pressed: (s) => s.link },
    ],
  },
  {
    tools: [
      { action: 'bullet', label: 'Bullet list', icon: <List size={SIZE} />, pressed: (s) => s.list === 'item' },
      { action: 'ordered', label: 'Numbered list', icon: <ListOrdered size={SIZE} />, pressed: (s) => s.list === 'ordered' },
      { action: 'checklist', label: 'Checklist (Ctrl Enter ticks)', icon: <ListTodo size={SIZE} />, pressed: (s) => s.list === 'task' },
    ],
  },
  {
    tools: [
      { action: 'quote', label: 'Quote', icon: <Quote size={SIZE} /> },
      { action: 'code-block', label: 'Code block', icon: <SquareCode size={SIZE} />, pressed: (s) => s.block === 'code' },
      { action: 'divider', label: 'Divider', icon: <Minus size={SIZE} /> },
      { action: 'table', label: 'Table', icon: <Table size={SIZE} /> },
      { action: 'add-row', label: 'Add row', icon: <BetweenHorizontalEnd size={SIZE} />, shown: (s) => s.table },
      { action: 'add-column', label: 'Add column', icon: <BetweenVerticalEnd size={SIZE} />, shown: (s) => s.table },
    ],
  },
  {
    tools: [
      { action: 'undo', label: 'Undo (Ctrl Z)', icon: <Undo2 size={SIZE} /> },
      { action: 'redo', label: 'Redo (Ctrl Y)', icon: <Redo2 size={SIZE} /> },
    ],
  },
];

interface VisualToolbarProps {
  state: ToolbarState;
  run(action: ToolAction): void;
  sourceMode(): void;
}

export const VisualToolbar = memo(function VisualToolbar({ state, run, sourceMode }: VisualToolbarProps) {
  return (
    <div className="visual-toolbar" role="toolbar" aria-label="Visual formatting">
      {GROUPS.map((group, index) => (
        <span key={index} className="tool-group" role="group" aria-label={group.label}>
          {group.tools
            .filter((tool) => tool.shown?.(state) ?? true)
            .map((tool) => {
              const pressed = tool.pressed?.(state);
              return (
                <button
                  type="button"
                  key={tool.action}
                  className={pressed ? 'icon-button active' : 'icon-button'}
                  title={tool.label}
                  aria-label={accessibleLabel(tool.label)}
                  aria-pressed={pressed}
                  // The editor keeps the focus and its selection.
                  onMouseDown={(event) => event.preventDefault()}
                  onClick={() => run(tool.action)}
                >
                  {tool.icon}
                </button>
              );
            })}
        </span>
      ))}
      <span className="toolbar-spacer" />
      <button type="button" className="source-mode-link" onMouseDown={(event) => event.preventDefault()} onClick={sourceMode}>
        <FileCode size={14} />
        Markdown source
      </button>
    </div>
  );
});
