// The read view's Markdown-tree plugins, run after GFM: callouts, then wiki links, then
// tags (so a "#" inside a wiki link never becomes a tag).

import type { Blockquote, Link, Paragraph, Parent, PhrasingContent, Root, RootContent, Text } from 'mdast';
import type { VFile } from 'vfile';
import { defaultCalloutTitle, parseCalloutMarker } from '../model/callouts';
import { encodeTarget, NOTE_PREFIX, TAG_PREFIX } from './internalLinks';

type Node = Root | RootContent;

function hasChildren(node: Node): node is Node & Parent {
  return 'children' in node && Array.isArray(node.children);
}

interface Split {
  before: PhrasingContent[];
  after: PhrasingContent[];
}

/** Splits inline content at its first line break, cutting nested inline nodes in two. */
function splitAtLineBreak(nodes: PhrasingContent[]): Split | null {
  for (let index = 0; index < nodes.length; index += 1) {
    const node = nodes[index];
    const head = nodes.slice(0, index);
    const tail = nodes.slice(index + 1);
    if (node.type === 'break') return { before: head, after: tail };
    if (node.type === 'text') {
      const feed = node.value.indexOf('\n');
      if (feed === -1) continue;
      const cut = feed > 0 && node.value[feed - 1] === '\r' ? feed - 1 : feed;
      return {
        before: [...head, { ...node, value: node.value.slice(0, cut) }],
        after: [{ ...node, value: node.value.slice(feed + 1) }, ...tail],
      };
    }
    if ('children' in node) {
      const inner = splitAtLineBreak(node.children as PhrasingContent[]);
      if (inner) {
        return {
          before: [...head, { ...node, children: inner.before } as PhrasingContent],
          after: [{ ...node, children: inner.after } as PhrasingContent, ...tail],
        };
      }
    }
  }
  return null;
}

const nonEmpty = (node: PhrasingContent) => node.type !== 'text' || node.value !== '';

function toCallout(quote: Blockquote, source: string): void {
  const first = quote.children[0];
  if (first?.type !== 'paragraph') return;
  const text = first.children[0];
  if (text?.type !== 'text') return;
  const marker = parseCalloutMarker(text.value);
  const start = text.position?.start.offset;
  if (!marker || start === undefined) return;
  // A marker written with escapes or character references is not one.
  if (source.slice(start, start + marker.length) !== text.value.slice(0, marker.length)) return;

  const content: PhrasingContent[] = [{ ...text, value: text.value.slice(marker.length) }, ...first.children.slice(1)];
  const split = splitAtLineBreak(content) ?? { before: content, after: [] };
  let title = split.before.filter(nonEmpty);
  if (title.length === 0) title = [{ type: 'text', value: defaultCalloutTitle(marker.type) }];
  const rest = split.after.filter(nonEmpty);

  const titleNode: Paragraph = {
    type: 'paragraph',
    children: title,
    data: { hName: 'span', hProperties: { className: ['callout-title-text'] } },
  };
  const bodyChildren = [...(rest.length > 0 ? [{ type: 'paragraph', children: rest } as Paragraph] : []), ...quote.children.slice(1)];
  const body: Blockquote = {
    type: 'blockquote',
    children: bodyChildren,
    data: { hName: 'div', hProperties: { className: ['callout-body'] } },
  };
  quote.children = [titleNode, body];
  quote.data = { ...quote.data, hProperties: { dataCalloutType: marker.type, dataCalloutFold: marker.fold } };
}

function visitQuotes(node: Node, source: string): void {
  if (hasChildren(node)) for (const child of node.children) visitQuotes(child as Node, source);
  if (node.type === 'blockquote') toCallout(node, source);
}

export function remarkCallouts() {
  return (tree: Root, file: VFile) => visitQuotes(tree, String(file.value));
}

interface InlineMatch {
  lead: string;
  node: PhrasingContent;
}

type InlineRule = (match: RegExpExecArray, startsBlock: boolean) => InlineMatch | null;

const BLOCK_STARTS = new Set(['paragraph', 'heading', 'tableCell']);

function replaceText(text: Text, pattern: RegExp, rule: InlineRule, startsNode: boolean): PhrasingContent[] | null {
  const parts: PhrasingContent[] = [];
  let last = 0;
  for (const match of text.value.matchAll(pattern)) {
    const found = rule(match, startsNode && match.index === 0);
    if (!found) continue;
    const before = text.value.slice(last, match.index) + found.lead;
    if (before !== '') parts.push({ type: 'text', value: before });
    parts.push(found.node);
    last = match.index + match[0].length;
  }
  if (parts.length === 0) return null;
  if (last < text.value.length) parts.push({ type: 'text', value: text.value.slice(last) });
  return parts;
}

/** Replaces matches in every text node outside links and code with the rule's nodes. */
function walkInline(node: Node, pattern: RegExp, rule: InlineRule): void {
  if (!hasChildren(node) || node.type === 'link' || node.type === 'linkReference') return;
  const children = node.children as Node[];
  const next: Node[] = [];
  let changed = false;
  children.forEach((child, index) => {
    if (child.type === 'text' && child.value !== '') {
      const parts = replaceText(child, pattern, rule, index === 0 && BLOCK_STARTS.has(node.type));
      if (parts) {
        next.push(...parts);
        changed = true;
        return;
      }
    }
    walkInline(child, pattern, rule);
    next.push(child);
  });
  if (changed) (node as Parent).children = next as Parent['children'];
}

export const WIKI_LINK = /\[\[([^\]|\n]+)(?:\|([^\]\n]+))?\]\]/g;

function link(url: string, text: string): Link {
  return { type: 'link', url, children: [{ type: 'text', value: text }] };
}

export function remarkWikiLinks() {
  return (tree: Root) =>
    walkInline(tree, WIKI_LINK, (match) => ({
      lead: '',
      node: link(NOTE_PREFIX + encodeTarget(match[1].trim()), match[2] ?? match[1]),
    }));
}

const TAG = /(^|\s)#([\p{L}\p{N}_/-]+)/gu;

export function remarkTags() {
  return (tree: Root) =>
    walkInline(tree, TAG, (match, startsBlock) => {
      const lead = match[1];
      if (lead === '' && !startsBlock) return null;
      return { lead, node: link(TAG_PREFIX + encodeTarget(match[2]), `#${match[2]}`) };
    });
}
