// A stretch's tree written as the HTML the read view's renderers make of it, so that the page
// inserts a stretch without building its elements one by one. What the renderers wire up is
// served from the container instead (`StaticStretch.tsx`): the buttons carry their target, a
// list item its task's offset. Text and attribute values are escaped as the renderers escape
// them, and only known elements and properties are written: a stretch holding anything else,
// or a diagram (drawn only on the page), answers null and is left to the renderers.

import type { Element, Properties, Root, RootContent } from 'hast';
import type { LucideIconData } from 'lucide-react';
import { calloutType } from '../model/callouts';
import { taskAt } from '../model/noteText';
import { CALLOUT_ICON_DATA, CHEVRON_DATA } from './calloutIconData';
import { decodeTarget, NOTE_PREFIX, TAG_PREFIX } from './internalLinks';
import { LIST_ITEM_OFFSET } from './readTree';
import { taskLabel } from './taskLabel';

/** The attribute of a written wiki link's button: the linked title. */
export const NOTE_ATTRIBUTE = 'data-note';
/** The attribute of a written tag's button: the tag. */
export const TAG_ATTRIBUTE = 'data-tag';
/** The attribute of a written list item: its offset in the text, for its task box. */
export const TASK_ATTRIBUTE = 'data-task-offset';

const ESCAPES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#x27;' };
const escape = (text: string) => text.replace(/[&<>"']/g, (character) => ESCAPES[character]);

/** Elements written as they are, with the properties below; the others have writers of their own. */
const PLAIN = new Set([
  'p',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'ul',
  'ol',
  'code',
  'em',
  'strong',
  'del',
  'br',
  'hr',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'span',
  'div',
]);
const VOID = new Set(['br', 'hr', 'input']);
/** White space between these elements' children is not rendered (it is not allowed there). */
const TABLE_PARTS = new Set(['table', 'thead', 'tbody', 'tfoot', 'tr']);
const WHITE_SPACE = /^[ \t\n\f\r]*$/;

type Attribute = readonly [name: string, value: string | number | boolean | undefined];

/** The attribute of a list whose later items come in pieces (`StretchPieces.more`). */
export const MORE_ATTRIBUTE = 'data-more';
/**
 * Items of a list put on the page in one turn: the engine takes seconds to insert and lay out
 * a list of thousands of items at once, which a stretch with no blank line may hold.
 */
export const PIECE_ITEMS = 300;

/** Raised inside the writer for what it does not write; the stretch is then the renderers'. */
class Unwritten extends Error {}

function start(tag: string, attributes: readonly Attribute[]): string {
  let html = `<${tag}`;
  for (const [name, value] of attributes) {
    if (value === undefined || value === false) continue;
    html += value === true ? ` ${name}=""` : ` ${name}="${escape(String(value))}"`;
  }
  return html + (VOID.has(tag) ? '/>' : '>');
}

/** The attributes of a plain element, in the order of its properties. */
function plainAttributes(node: Element): Attribute[] {
  const attributes: Attribute[] = [];
  for (const [key, value] of Object.entries(node.properties as Properties)) {
    if (value === undefined || value === null) continue;
    if (key === 'className' && Array.isArray(value)) attributes.push(['class', value.join(' ')]);
    else if (key === 'id' && typeof value === 'string') attributes.push(['id', value]);
    // The program's own sentences in a note's content are not the note's text to find.
    else if (key === 'dataFindSkip') attributes.push(['data-find-skip', true]);
    else if (key === 'start' && node.tagName === 'ol' && typeof value === 'number') attributes.push(['start', value]);
    else if (key === 'align' && (node.tagName === 'td' || node.tagName === 'th') && typeof value === 'string') {
      attributes.push(['style', `text-align:${value}`]);
    } else throw new Unwritten();
  }
  return attributes;
}

function icon(data: LucideIconData, size: number, className?: string): string {
  const box = data.size ?? 24;
  const classes = ['lucide', `lucide-${data.name}`, ...(data.aliases ?? []).map((alias) => `lucide-${alias}`)];
  if (className) classes.push(className);
  const svg = start('svg', [
    ['xmlns', 'http://www.w3.org/2000/svg'],
    ['width', size],
    ['height', size],
    ['viewBox', `0 0 ${box} ${box}`],
    ['fill', 'none'],
    ['stroke', 'currentColor'],
    ['stroke-width', 2],
    ['stroke-linecap', 'round'],
    ['stroke-linejoin', 'round'],
    ['class', classes.join(' ')],
    ['aria-hidden', 'true'],
  ]);
  const shapes = data.node.map(([tag, attributes]) => {
    const written = Object.entries(attributes).filter(([name]) => name !== 'key') as [string, string | number][];
    return `${start(tag, written)}</${tag}>`;
  });
  return `${svg}${shapes.join('')}</svg>`;
}

/** Writes one stretch; `from` is its offset in `text`, the whole text the task boxes read. */
class Writer {
  private html = '';
  /** The later items of the first long list at the top level, a piece of `PIECE_ITEMS` each. */
  readonly more: string[] = [];
  constructor(
    private readonly text: string,
    private readonly from: number,
    private readonly inPieces: boolean,
  ) {}

  written(): string {
    return this.html;
  }

  /** A list at the top level: its items past the first `PIECE_ITEMS` are kept apart, in pieces, where asked. */
  topLevel(tree: Root): void {
    for (const child of tree.children) {
      const items =
        child.type === 'element' && (child.tagName === 'ul' || child.tagName === 'ol')
          ? child.children.filter((item) => item.type === 'element')
          : [];
      if (!this.inPieces || this.more.length > 0 || items.length <= PIECE_ITEMS || child.type !== 'element') {
        this.node(child, null);
        continue;
      }
      this.html += start(child.tagName, [...plainAttributes(child), [MORE_ATTRIBUTE, true]]);
      const whole = this.html;
      for (let first = 0; first < items.length; first += PIECE_ITEMS) {
        this.html = '';
        for (const item of items.slice(first, first + PIECE_ITEMS)) this.element(item, null);
        this.more.push(this.html);
      }
      this.html = `${whole}${this.more.shift()!}</${child.tagName}>`;
    }
  }

  children(node: Root | Element, item: number | null): void {
    const table = node.type === 'element' && TABLE_PARTS.has(node.tagName);
    for (const child of node.children) {
      if (table && child.type === 'text' && WHITE_SPACE.test(child.value)) continue;
      this.node(child, item);
    }
  }

  private node(node: RootContent, item: number | null): void {
    if (node.type === 'text') this.html += escape(node.value);
    else if (node.type === 'element') this.element(node, item);
    else if (node.type !== 'comment') throw new Unwritten();
  }

  private wrap(tag: string, attributes: readonly Attribute[], node: Element, item: number | null): void {
    this.html += start(tag, attributes);
    this.children(node, item);
    this.html += `</${tag}>`;
  }

  private element(node: Element, item: number | null): void {
    const { tagName: tag, properties } = node;
    switch (tag) {
      case 'a':
        return this.link(node, item);
      case 'img': {
        const { src, alt } = properties;
        this.html += start('a', [
          ['href', typeof src === 'string' ? src : ''],
          ['target', '_blank'],
          ['rel', 'noopener noreferrer'],
        ]);
        this.html += `${escape(typeof alt === 'string' && alt !== '' ? alt : 'Image attachment')}</a>`;
        return;
      }
      case 'input':
        if (properties.type === 'checkbox') this.taskBox(properties.checked === true, item);
        return;
      case 'li': {
        const offset = properties[LIST_ITEM_OFFSET];
        const className = Array.isArray(properties.className) ? properties.className.join(' ') : undefined;
        const at = typeof offset === 'number' ? this.from + offset : null;
        return this.wrap(
          'li',
          [
            ['class', className],
            [TASK_ATTRIBUTE, at ?? undefined],
          ],
          node,
          at,
        );
      }
      case 'pre': {
        const code = node.children.find((child) => child.type === 'element');
        const classes = code?.type === 'element' && Array.isArray(code.properties.className) ? code.properties.className : [];
        if (classes.includes('language-mermaid')) throw new Unwritten();
        return this.wrap('pre', [], node, item);
      }
      case 'blockquote':
        if (properties.dataCalloutType === undefined) return this.wrap('blockquote', [], node, item);
        return this.callout(node, item);
      default:
        if (!PLAIN.has(tag)) throw new Unwritten();
        if (VOID.has(tag)) this.html += start(tag, plainAttributes(node));
        else this.wrap(tag, plainAttributes(node), node, item);
    }
  }

  private link(node: Element, item: number | null): void {
    const url = typeof node.properties.href === 'string' ? node.properties.href : '';
    if (url.startsWith(NOTE_PREFIX)) {
      const target = decodeTarget(url.slice(NOTE_PREFIX.length));
      this.html += '<span class="hover-anchor">';
      // Missing until the page finds the note: only the page knows the notebook.
      this.wrap(
        'button',
        [
          ['type', 'button'],
          ['class', 'wiki-link missing'],
          [NOTE_ATTRIBUTE, target],
        ],
        node,
        item,
      );
      this.html += '</span>';
    } else if (url.startsWith(TAG_PREFIX)) {
      const tag = decodeTarget(url.slice(TAG_PREFIX.length));
      this.html += '<span class="hover-anchor">';
      this.html += start('button', [
        ['type', 'button'],
        ['class', 'tag-link'],
        ['aria-label', `Show notes tagged #${tag}`],
        [TAG_ATTRIBUTE, tag],
      ]);
      this.html += `${escape(`#${tag}`)}</button></span>`;
    } else {
      const attributes: Attribute[] = [
        ['href', url],
        ['target', '_blank'],
        ['rel', 'noopener noreferrer'],
      ];
      this.wrap('a', attributes, node, item);
    }
  }

  private taskBox(checked: boolean, item: number | null): void {
    const task = item === null ? undefined : taskAt(this.text, item);
    this.html += start('input', [
      ['type', 'checkbox'],
      ['disabled', !task],
      ['aria-label', taskLabel(task?.text ?? '')],
      ['checked', checked],
    ]);
  }

  private callout(node: Element, item: number | null): void {
    const written = String(node.properties.dataCalloutType);
    const fold = String(node.properties.dataCalloutFold ?? '');
    const type = calloutType(written);
    const [title, ...body] = node.children.filter((child) => child.type === 'element');
    const attributes: Attribute[] = [
      ['class', `callout callout-${type}`],
      ['data-callout', written],
    ];
    const folds = fold === '+' || fold === '-';
    if (folds) attributes.push(['open', fold === '+']);
    this.html += start(folds ? 'details' : 'aside', attributes);
    this.html += folds ? '<summary class="callout-heading">' : '<div class="callout-heading">';
    this.html += icon(CALLOUT_ICON_DATA[type], 19);
    if (title) this.element(title, item);
    if (folds) this.html += `${icon(CHEVRON_DATA, 18, 'callout-chevron')}</summary>`;
    else this.html += '</div>';
    for (const part of body) this.element(part, item);
    this.html += folds ? '</details>' : '</aside>';
  }
}

/** A stretch's HTML, with the later items of its first long list apart, to be added in turns. */
export interface StretchPieces {
  html: string;
  /** Items to add to the list marked with `MORE_ATTRIBUTE`, in order, a piece a turn. */
  more: string[];
}

/**
 * The HTML of a stretch read by `readTree`, `from` characters into `text`, a long list's later
 * items apart where `inPieces`; null for a stretch that only the renderers can show.
 */
export function stretchPieces(tree: Root, text: string, from: number, inPieces = true): StretchPieces | null {
  const writer = new Writer(text, from, inPieces);
  try {
    writer.topLevel(tree);
  } catch (error) {
    if (error instanceof Unwritten) return null;
    throw error;
  }
  return { html: writer.written(), more: writer.more };
}

/** The whole HTML of a stretch read by `readTree` (see `stretchPieces`). */
export function stretchHtml(tree: Root, text: string, from: number): string | null {
  return stretchPieces(tree, text, from, false)?.html ?? null;
}
