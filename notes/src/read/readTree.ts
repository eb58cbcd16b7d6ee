// A stretch of Markdown read into the HTML tree the read view renders: GFM, callouts, wiki
// links and tags, with literal HTML kept as text and addresses filtered. Free of the page, so
// that a worker can read a long note's stretches while the page shows the first ones.

import type { Element, Root as HastRoot, Nodes as HastNodes } from 'hast';
import { urlAttributes } from 'html-url-attributes';
import type { Root } from 'mdast';
import { defaultUrlTransform } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import remarkParse from 'remark-parse';
import remarkRehype from 'remark-rehype';
import { unified } from 'unified';
import { VFile } from 'vfile';
import { closedAtEnd } from '../lib/markdownCuts';
import { isInternalAddress } from './internalLinks';
import { remarkCallouts, remarkTags, remarkWikiLinks } from './remarkPlugins';

export interface ReadTree {
  tree: HastRoot;
  /** Whether the last block ends with the text, so that nothing after it continues it. */
  closed: boolean;
}

// Built once: a processor per stretch would set up the parser's extensions forty times for a long note.
const processor = unified()
  .use(remarkParse)
  .use([remarkGfm, remarkCallouts, remarkWikiLinks, remarkTags])
  .use(remarkRehype, { allowDangerousHtml: true })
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

/**
 * Literal HTML becomes its text and addresses pass the filter. Source positions are dropped
 * but for list items, whose offset ties a task box to its line: they are most of the tree's
 * size, both kept in memory and copied out of a worker.
 */
function finish(node: HastNodes): void {
  if (node.type === 'element') {
    filterUrls(node);
    if (node.tagName !== 'li') delete node.position;
  } else {
    delete node.position;
  }
  if (!('children' in node)) return;
  const children = node.children;
  for (let index = 0; index < children.length; index += 1) {
    const child = children[index];
    if (child.type === 'raw') children[index] = { type: 'text', value: child.value };
    else finish(child);
  }
}

/** Reads `source` on its own, as the whole read view would if the note were only this text. */
export function readTree(source: string): ReadTree {
  const file = new VFile(source);
  const markdown: Root = processor.parse(file);
  const last = markdown.children.at(-1);
  // HTML shows as its text, which runs on into the HTML of the next stretch as one line.
  const closed = last?.type !== 'html' && closedAtEnd(source, last);
  const tree = processor.runSync(markdown, file);
  finish(tree);
  return { tree, closed };
}
