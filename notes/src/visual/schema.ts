// The visual editor's document schema: Markdown's blocks and marks plus the nodes that carry
// Markdown the editor cannot show as rich text, so opening a note never loses any of it.

import { Schema, type DOMOutputSpec } from 'prosemirror-model';
import { tableNodes } from 'prosemirror-tables';
import { parseWikiLink } from './markdownLinks';

export const RAW_BLOCK = 'QuorvaleMarkdownBlock';
export const RAW_INLINE = 'QuorvaleMarkdownInline';
export const WIKI_LINK = 'QuorvaleWikiLink';

export const PRESERVED_LABEL = 'Markdown block · edit in source';
const PREVIEW_LIMIT = 700;
export const INVALID_ALIGNMENT = 'Invalid table alignment';
export const INVALID_NOTE_LINK = 'Invalid note link';

const ALIGNMENTS = ['left', 'right', 'center'];

function validateAlignment(value: unknown) {
  if (value !== null && !ALIGNMENTS.includes(value as string)) throw new Error(INVALID_ALIGNMENT);
}

function validateWikiLink(value: unknown) {
  if (typeof value !== 'string' || parseWikiLink(value) === null) throw new Error(INVALID_NOTE_LINK);
}

const markdownAttr = (element: HTMLElement) => element.getAttribute('data-markdown');

function preview(text: string): string {
  return text.length > PREVIEW_LIMIT ? `${text.slice(0, PREVIEW_LIMIT)}\n…` : text;
}

const tables = tableNodes({
  tableGroup: 'block',
  cellContent: 'phrase*',
  cellAttributes: {
    align: {
      default: null,
      getFromDOM: (dom) => dom.getAttribute('data-markdown-align'),
      setDOMAttr: (value, attrs) => {
        if (value) attrs['data-markdown-align'] = value;
      },
    },
  },
});
// Cell alignment is validated like the other values the editor refuses.
for (const cell of [tables.table_cell, tables.table_header]) {
  cell.attrs = { ...cell.attrs, align: { default: null, validate: validateAlignment } };
}

export const schema = new Schema({
  nodes: {
    doc: { content: 'block+' },
    paragraph: {
      content: 'inline*',
      group: 'block',
      parseDOM: [{ tag: 'p' }],
      toDOM: () => ['p', 0],
    },
    heading: {
      attrs: { level: { default: 1, validate: 'number' } },
      content: 'phrase*',
      group: 'block',
      defining: true,
      parseDOM: [1, 2, 3, 4, 5, 6].map((level) => ({ tag: `h${level}`, attrs: { level } })),
      toDOM: (node) => [`h${node.attrs.level}`, 0],
    },
    code_block: {
      attrs: { language: { default: '', validate: 'string' } },
      content: 'text*',
      marks: '',
      group: 'block',
      code: true,
      defining: true,
      parseDOM: [
        {
          tag: 'pre',
          preserveWhitespace: 'full',
          getAttrs: (dom) => ({ language: (dom as HTMLElement).getAttribute('data-language') ?? '' }),
        },
      ],
      toDOM: (node) => ['pre', node.attrs.language ? { 'data-language': node.attrs.language } : {}, ['code', 0]],
    },
    blockquote: {
      content: 'block+',
      group: 'block',
      defining: true,
      parseDOM: [{ tag: 'blockquote' }],
      toDOM: () => ['blockquote', 0],
    },
    horizontal_rule: {
      group: 'block',
      parseDOM: [{ tag: 'hr' }],
      toDOM: () => ['hr'],
    },
    bullet_list: {
      content: 'list_item+',
      group: 'block',
      parseDOM: [{ tag: 'ul' }],
      toDOM: () => ['ul', 0],
    },
    ordered_list: {
      attrs: { start: { default: 1, validate: 'number' } },
      content: 'list_item+',
      group: 'block',
      parseDOM: [
        {
          tag: 'ol',
          getAttrs: (dom) => {
            const start = Number((dom as HTMLElement).getAttribute('start') ?? 1);
            return { start: Number.isInteger(start) && start >= 0 ? start : 1 };
          },
        },
      ],
      toDOM: (node) => ['ol', node.attrs.start === 1 ? {} : { start: node.attrs.start }, 0],
    },
    // A task item carries `task`, a ticked one also `done`; they are shown as data-task and data-done.
    list_item: {
      attrs: { task: { default: false, validate: 'boolean' }, done: { default: false, validate: 'boolean' } },
      content: 'block+',
      defining: true,
      parseDOM: [
        {
          tag: 'li',
          getAttrs: (dom) => {
            const task = (dom as HTMLElement).getAttribute('data-task') === 'true';
            return { task, done: task && (dom as HTMLElement).getAttribute('data-done') === 'true' };
          },
        },
      ],
      toDOM: (node): DOMOutputSpec => {
        const attrs: Record<string, string> = {};
        if (node.attrs.task) {
          attrs['data-task'] = 'true';
          attrs.class = 'task-item';
          if (node.attrs.done) attrs['data-done'] = 'true';
        }
        return ['li', attrs, 0];
      },
    },
    ...tables,
    [RAW_BLOCK]: {
      attrs: { markdown: { validate: 'string' } },
      group: 'block',
      atom: true,
      selectable: true,
      parseDOM: [
        {
          tag: 'div.markdown-preserved',
          getAttrs: (dom) => {
            const markdown = markdownAttr(dom as HTMLElement);
            return markdown === null ? false : { markdown };
          },
        },
      ],
      toDOM: (node) => [
        'div',
        { class: 'markdown-preserved', 'data-markdown': node.attrs.markdown, contenteditable: 'false' },
        ['span', { class: 'preserved-label' }, PRESERVED_LABEL],
        ['pre', preview(node.attrs.markdown)],
      ],
    },
    text: { group: 'inline phrase' },
    [RAW_INLINE]: {
      attrs: { markdown: { validate: 'string' } },
      group: 'inline phrase',
      inline: true,
      atom: true,
      selectable: true,
      parseDOM: [
        {
          tag: 'span.markdown-token',
          getAttrs: (dom) => {
            const markdown = markdownAttr(dom as HTMLElement);
            return markdown ? { markdown } : false;
          },
        },
      ],
      toDOM: (node) => [
        'span',
        { class: 'markdown-token', title: 'Edit this Markdown in source mode', 'data-markdown': node.attrs.markdown },
        node.attrs.markdown,
      ],
    },
    [WIKI_LINK]: {
      attrs: { markdown: { validate: validateWikiLink } },
      group: 'inline phrase',
      inline: true,
      atom: true,
      selectable: true,
      parseDOM: [
        {
          tag: 'span.wiki-link',
          getAttrs: (dom) => {
            const markdown = markdownAttr(dom as HTMLElement);
            return markdown !== null && parseWikiLink(markdown) ? { markdown } : false;
          },
        },
      ],
      toDOM: (node) => {
        const link = parseWikiLink(node.attrs.markdown)!;
        return [
          'span',
          {
            class: 'wiki-link',
            'data-note': link.title,
            'data-markdown': node.attrs.markdown,
            title: `${link.title} · Ctrl+click to open`,
          },
          link.label,
        ];
      },
    },
    hard_break: {
      group: 'inline',
      inline: true,
      selectable: false,
      parseDOM: [{ tag: 'br' }],
      toDOM: () => ['br'],
    },
  },
  marks: {
    // The link is the outermost mark when written, so that styles nest inside it.
    link: {
      attrs: { href: { validate: 'string' }, title: { default: null } },
      inclusive: false,
      parseDOM: [
        {
          tag: 'a[href]',
          getAttrs: (dom) => ({ href: (dom as HTMLElement).getAttribute('href'), title: (dom as HTMLElement).getAttribute('title') }),
        },
      ],
      toDOM: (mark) => ['a', { href: mark.attrs.href, title: mark.attrs.title }, 0],
    },
    strong: {
      parseDOM: [{ tag: 'strong' }, { tag: 'b', getAttrs: (dom) => (dom as HTMLElement).style.fontWeight !== 'normal' && null }],
      toDOM: () => ['strong', 0],
    },
    em: {
      parseDOM: [{ tag: 'em' }, { tag: 'i' }],
      toDOM: () => ['em', 0],
    },
    strike: {
      parseDOM: [{ tag: 'del' }, { tag: 's' }],
      toDOM: () => ['del', 0],
    },
    code: {
      parseDOM: [{ tag: 'code' }],
      toDOM: () => ['code', 0],
    },
  },
});

export const nodes = schema.nodes;
export const marks = schema.marks;
