// Writes one changed block of the visual editor as fresh Markdown.

import type { BlockContent, Html, ListItem, PhrasingContent, RootContent, TableCell, TableRow } from 'mdast';
import { gfmToMarkdown } from 'mdast-util-gfm';
import { toMarkdown, type Options } from 'mdast-util-to-markdown';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { RAW_BLOCK, RAW_INLINE, WIKI_LINK } from './schema';

// Raw Markdown is written unchanged; its first character decides how the text before it is
// escaped, so that "!" before a raw "[x]" cannot turn into an image.
interface Raw {
  type: 'markdownRaw';
  value: string;
}
function markdownRaw(node: Raw): string {
  return node.value;
}
markdownRaw.peek = (node: Raw) => node.value.charAt(0);

const OPTIONS = {
  extensions: [gfmToMarkdown()],
  bullet: '-',
  emphasis: '*',
  fences: true,
  handlers: { markdownRaw },
} as Options;

export const sourceModeError = (name: string) => `Use source mode to edit ${name}.`;

const html = (value: string): Html => ({ type: 'html', value });
const raw = (value: string) => ({ type: 'markdownRaw', value }) as unknown as PhrasingContent;

type Wrapper = Extract<PhrasingContent, { children: PhrasingContent[] }>;

function wrapperFor(mark: Mark): Wrapper {
  switch (mark.type.name) {
    case 'link':
      return { type: 'link', url: mark.attrs.href, title: mark.attrs.title ?? null, children: [] };
    case 'strong':
      return { type: 'strong', children: [] };
    case 'em':
      return { type: 'emphasis', children: [] };
    case 'strike':
      return { type: 'delete', children: [] };
    default:
      throw new Error(sourceModeError(mark.type.name));
  }
}

function leaf(node: PMNode): PhrasingContent {
  switch (node.type.name) {
    case 'text':
      return node.marks.some((mark) => mark.type.name === 'code')
        ? { type: 'inlineCode', value: node.text! }
        : { type: 'text', value: node.text! };
    case 'hard_break':
      return { type: 'break' };
    case RAW_INLINE:
    case WIKI_LINK:
      return raw(node.attrs.markdown);
    default:
      throw new Error(sourceModeError(node.type.name));
  }
}

/** Inline content with neighbours that share a mark inside one wrapper, as Markdown needs. */
function phrasing(parent: PMNode): PhrasingContent[] {
  const root: PhrasingContent[] = [];
  const open: { mark: Mark; node: Wrapper }[] = [];
  parent.forEach((child) => {
    const wrapping = child.marks.filter((mark) => mark.type.name !== 'code');
    let keep = 0;
    while (keep < open.length && keep < wrapping.length && open[keep].mark.eq(wrapping[keep])) keep += 1;
    open.length = keep;
    for (let i = keep; i < wrapping.length; i += 1) {
      const node = wrapperFor(wrapping[i]);
      (open.length > 0 ? open[open.length - 1].node.children : root).push(node);
      open.push({ mark: wrapping[i], node });
    }
    (open.length > 0 ? open[open.length - 1].node.children : root).push(leaf(child));
  });
  return root;
}

function children(node: PMNode): BlockContent[] {
  const out: BlockContent[] = [];
  node.forEach((child) => out.push(block(child) as BlockContent));
  return out;
}

function listItem(node: PMNode): ListItem {
  const content = children(node);
  return {
    type: 'listItem',
    checked: node.attrs.task ? node.attrs.done : null,
    spread: content.slice(1).some((child) => child.type !== 'list'),
    children: content,
  };
}

function block(node: PMNode): RootContent {
  switch (node.type.name) {
    case RAW_BLOCK:
      return html(node.attrs.markdown);
    case 'horizontal_rule':
      return { type: 'thematicBreak' };
    case 'paragraph':
      return { type: 'paragraph', children: phrasing(node) };
    case 'heading':
      return { type: 'heading', depth: node.attrs.level, children: phrasing(node) };
    case 'code_block':
      return { type: 'code', lang: node.attrs.language || null, meta: null, value: node.textContent };
    case 'blockquote':
      return { type: 'blockquote', children: children(node) };
    case 'bullet_list':
    case 'ordered_list': {
      const items: ListItem[] = [];
      node.forEach((item) => items.push(listItem(item)));
      const ordered = node.type.name === 'ordered_list';
      return {
        type: 'list',
        ordered,
        start: ordered ? node.attrs.start : null,
        spread: items.some((item) => item.spread),
        children: items,
      };
    }
    case 'table': {
      const rows: TableRow[] = [];
      const align: ('left' | 'right' | 'center' | null)[] = [];
      node.forEach((row, _offset, rowIndex) => {
        const cells: TableCell[] = [];
        row.forEach((cell) => {
          if (rowIndex === 0) align.push(cell.attrs.align ?? null);
          cells.push({ type: 'tableCell', children: phrasing(cell) });
        });
        rows.push({ type: 'tableRow', children: cells });
      });
      return { type: 'table', align, children: rows };
    }
    default:
      throw new Error(sourceModeError(node.type.name));
  }
}

function containsCode(node: PMNode): boolean {
  if (node.type.name === 'code_block') return true;
  let found = false;
  node.descendants((child) => {
    if (child.type.name === 'code_block') found = true;
    return !found && !child.isTextblock;
  });
  return found;
}

// Runs of "&#x20;" that keep trailing spaces before a line end; an escaped one is typed text.
const TRAILING_SPACES = /(?<!\\)(?:&#x20;)+(?=\r?\n|$)/g;

export function writeBlock(node: PMNode): string {
  let text = toMarkdown({ type: 'root', children: [block(node)] }, OPTIONS);
  if (text.endsWith('\n')) text = text.slice(0, -1);
  if (!containsCode(node)) text = text.replace(TRAILING_SPACES, '');
  return text;
}
