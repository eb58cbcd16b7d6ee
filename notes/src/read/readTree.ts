// A stretch of Markdown read into the HTML tree the read view renders: GFM, callouts, wiki
// links and tags, with literal HTML kept as text and addresses filtered. Free of the page, so
// that a worker can read a long note's stretches while the page shows the first ones.

import type { Element, ElementContent, Root as HastRoot, Nodes as HastNodes } from 'hast';
import { urlAttributes } from 'html-url-attributes';
import type { Root } from 'mdast';
import { defaultUrlTransform } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { VFile } from 'vfile';
import { tooComplexToParse } from '../lib/markdownComplexity';
import { closedAtEnd } from '../lib/markdownCuts';
import { headingSlug } from '../lib/slug';
import { isInternalAddress } from './internalLinks';
import { remarkCallouts, remarkTags, remarkWikiLinks } from './remarkPlugins';

export interface ReadTree {
  tree: HastRoot;
  /** Whether the last block ends with the text, so that nothing after it continues it. */
  closed: boolean;
}

/** The property, and so the renderer's prop, holding a list item's offset in the source. */
export const LIST_ITEM_OFFSET = 'dataSourceOffset';
export const LIST_ITEM_OFFSET_PROP = 'data-source-offset';

// Built once: a processor per stretch would set up the parser's extensions forty times for a long note.
const processor = unified()
  .use(remarkParse)
  .use([remarkGfm, remarkCallouts, remarkWikiLinks, remarkTags])
  .use(remarkRehype, { allowDangerousHtml: true })
  .use(rehypeFinish)
  .freeze();

function urlTransform(url: string): string {
  return isInternalAddress(url) ? url : defaultUrlTransform(url);
}

function filterUrls(node: Element): void {
  for (const [key, tags] of Object.entries(urlAttributes)) {
    if (Object.hasOwn(node.properties, key) && (tags === null || tags.includes(node.tagName))) {
      node.properties[key] = urlTransform(String(node.properties[key] || ''));
    }
  }
}

/** The text of a heading as shown: literal HTML in it shows as its text. */
function textOf(node: ElementContent): string {
  if (node.type === 'text' || node.type === 'raw') return node.value;
  if (node.type === 'element') return node.children.map(textOf).join('');
  return '';
}

const SLUGGED = new Set(['h1', 'h2', 'h3']);

/**
 * Columns past which a table is laid out at fixed column widths: sizing thousands of columns to
 * their content holds the page for a second or more.
 */
const WIDE_TABLE_COLUMNS = 100;
const WIDE_TABLE = 'wide-table';

/** The cells of a table's first row. */
function columnsOf(table: Element): number {
  const part = table.children.find((child): child is Element => child.type === 'element');
  const row = part?.children.find((child): child is Element => child.type === 'element');
  return row ? row.children.filter((child) => child.type === 'element').length : 0;
}

/**
 * Literal HTML becomes its text and addresses pass the filter. What the renderers would read
 * from the tree is set on the elements instead, so that the tree is dropped once rendered: a
 * heading's id, a list item's offset in the source (its task box's line). Source positions
 * are dropped: they are most of the tree's size when it is copied out of a worker.
 */
function finish(node: HastNodes): void {
  if (node.type === 'element') {
    filterUrls(node);
    if (SLUGGED.has(node.tagName)) node.properties.id = headingSlug(node.children.map(textOf).join(''));
    if (node.tagName === 'li') node.properties[LIST_ITEM_OFFSET] = node.position?.start.offset;
    if (node.tagName === 'table' && columnsOf(node) > WIDE_TABLE_COLUMNS) node.properties.className = [WIDE_TABLE];
  }
  delete node.position;
  if (!('children' in node)) return;
  const children = node.children;
  for (let index = 0; index < children.length; index += 1) {
    const child = children[index];
    if (child.type === 'raw') children[index] = { type: 'text', value: child.value };
    else finish(child);
  }
}

/** The last step of `readTree`'s processor, as a rehype plugin. */
export function rehypeFinish() {
  return finish;
}

/** Said above a stretch shown as written because parsing it would keep the page busy too long. */
export const SHOWN_AS_WRITTEN = 'This part of the note is too complex to format, so it is shown as written.';

/**
 * Characters of a stretch shown as written in one block: the engine lays out only the blocks
 * near the screen, where one block of 500,000 characters would hold the page for seconds.
 */
const WRITTEN_PIECE = 4_000;

/** `source` in pieces of about `WRITTEN_PIECE` characters, each ending at a line's end where one is near. */
function pieces(source: string): string[] {
  const out: string[] = [];
  let at = 0;
  while (at < source.length) {
    let end = Math.min(source.length, at + WRITTEN_PIECE);
    const line = source.lastIndexOf('\n', end - 1);
    if (end < source.length && line > at + WRITTEN_PIECE / 2) end = line + 1;
    // Never between the two halves of a character.
    else if (end < source.length && /[\uDC00-\uDFFF]/.test(source[end])) end -= 1;
    out.push(source.slice(at, end));
    at = end;
  }
  return out;
}

/** The tree of a stretch shown as its source text, under the sentence that says why. */
export function writtenTree(source: string): HastRoot {
  const text = (value: string) => ({ type: 'text' as const, value });
  return {
    type: 'root',
    children: [
      {
        type: 'element',
        tagName: 'div',
        properties: { className: ['read-as-written'] },
        children: [
          {
            type: 'element',
            tagName: 'p',
            properties: { className: ['read-as-written-note'], dataFindSkip: '' },
            children: [text(SHOWN_AS_WRITTEN)],
          },
          ...pieces(source).map((piece) => ({ type: 'element' as const, tagName: 'pre', properties: {}, children: [text(piece)] })),
        ],
      },
    ],
  };
}

/**
 * Reads `source` on its own, as the whole read view would if the note were only this text, with
 * the note's `definitions` (see `definitionsOf`); a stretch too complex to parse in good time is
 * shown as written.
 */
export function readTree(source: string, definitions = ''): ReadTree {
  if (tooComplexToParse(source)) return { tree: writtenTree(source), closed: true };
  const file = new VFile(definitions === '' ? source : `${source}\n\n${definitions}`);
  const markdown: Root = processor.parse(file);
  if (definitions !== '') {
    // The note's definitions, read after the stretch, resolve its references and show nothing;
    // whatever else they bring is dropped. A block the stretch leaves open would take them in.
    const after = (child: Root['children'][number]) => child.position!.start.offset! >= source.length;
    if (markdown.children.some((child) => !after(child) && child.position!.end.offset! > source.length)) return readTree(source);
    markdown.children = markdown.children.filter((child) => !after(child) || child.type === 'definition');
  }
  const last = markdown.children.findLast((child) => child.position!.start.offset! < source.length);
  // HTML shows as its text, which runs on into the HTML of the next stretch as one line.
  const closed = last?.type !== 'html' && closedAtEnd(source, last);
  const tree = processor.runSync(markdown, file);
  return { tree, closed };
}
