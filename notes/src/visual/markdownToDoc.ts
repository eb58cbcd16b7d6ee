// Reads a note's Markdown into the visual editor's blocks, each with its exact source range.
// What the schema cannot show as rich text becomes raw Markdown, kept byte for byte.

import type { Blockquote, List, ListItem, Nodes, PhrasingContent, RootContent, Table } from 'mdast';
import { fromMarkdown } from 'mdast-util-from-markdown';
import { gfmFromMarkdown } from 'mdast-util-gfm';
import { gfm } from 'micromark-extension-gfm';
import type { Mark, Node as PMNode } from 'prosemirror-model';
import { tooComplexToParse } from '../lib/markdownComplexity';
import { parseCalloutMarker } from '../model/callouts';
import { isSafeLink, parseWikiLink, WIKI_CANDIDATE } from './markdownLinks';
import { marks, nodes, RAW_BLOCK, RAW_INLINE, schema, WIKI_LINK } from './schema';

export interface SourceBlock {
  node: PMNode;
  start: number;
  end: number;
}

const FRONT_MATTER = /^\uFEFF?---\r?\n(?:[^\n]*\n)*?(?:---|\.\.\.)[ \t]*(?:\r?\n|\r?$)/;

/** The front matter (byte-order mark included) at the start of a text, or "". */
export function frontMatterOf(text: string): string {
  const match = FRONT_MATTER.exec(text);
  return match ? match[0] : '';
}

/** Thrown inside a block quote or list that has to stay raw as a whole. */
class KeepRaw extends Error {}

export const rawBlock = (markdown: string) => nodes[RAW_BLOCK].create({ markdown });

/** Converts one parse of `text` (which starts at `shift` in the note) into blocks. */
class Reader {
  constructor(
    private readonly text: string,
    private readonly shift: number,
  ) {}

  private source(node: Nodes): string {
    const { start, end } = node.position!;
    return this.text.slice(start.offset!, end.offset!);
  }

  block(node: RootContent): SourceBlock {
    const start = node.position!.start.offset! + this.shift;
    const end = node.position!.end.offset! + this.shift;
    let converted: PMNode;
    try {
      converted = this.convertBlock(node, false);
    } catch {
      // Anything the schema refuses, or a container that must stay raw, is kept as written.
      converted = rawBlock(this.source(node));
    }
    return { node: converted, start, end };
  }

  private convertBlock(node: RootContent, nested: boolean): PMNode {
    switch (node.type) {
      case 'paragraph':
        return nodes.paragraph.createChecked(null, this.inline(node.children, [], nested));
      case 'heading':
        return nodes.heading.createChecked({ level: node.depth }, this.inline(node.children, [], nested));
      case 'thematicBreak':
        return nodes.horizontal_rule.create();
      case 'blockquote':
        if (isCallout(node, this.text)) throw new KeepRaw();
        return nodes.blockquote.createChecked(null, this.children(node.children));
      case 'list':
        return this.list(node);
      case 'code':
        if (node.lang === 'mermaid' || node.meta) throw new KeepRaw();
        return nodes.code_block.createChecked({ language: node.lang ?? '' }, node.value === '' ? [] : [schema.text(node.value)]);
      case 'table':
        return this.table(node, nested);
      default:
        throw new KeepRaw();
    }
  }

  private children(children: RootContent[]): PMNode[] {
    const blocks = children.map((child) => this.convertBlock(child, true));
    return blocks.length > 0 ? blocks : [nodes.paragraph.create()];
  }

  private list(node: List): PMNode {
    const items = node.children.map((item: ListItem) => {
      const task = typeof item.checked === 'boolean';
      return nodes.list_item.createChecked({ task, done: item.checked === true }, this.children(item.children));
    });
    if (node.ordered) return nodes.ordered_list.createChecked({ start: node.start ?? 1 }, items);
    return nodes.bullet_list.createChecked(null, items);
  }

  private table(node: Table, nested: boolean): PMNode {
    const rows = node.children.map((row, rowIndex) => {
      const type = rowIndex === 0 ? nodes.table_header : nodes.table_cell;
      const cells = row.children.map((cell, column) =>
        type.createChecked({ align: node.align?.[column] ?? null }, this.inline(cell.children, [], nested)),
      );
      return nodes.table_row.createChecked(null, cells);
    });
    return nodes.table.createChecked(null, rows);
  }

  private rawInline(markdown: string, active: readonly Mark[], nested: boolean): PMNode {
    // The fresh writer adds a container's line prefixes again, so a raw text spanning
    // lines inside a quote or list would gain a second set: such a container stays raw.
    if (nested && markdown.includes('\n')) throw new KeepRaw();
    return nodes[RAW_INLINE].create({ markdown }, null, active);
  }

  private inline(children: PhrasingContent[], active: readonly Mark[], nested: boolean): PMNode[] {
    const out: PMNode[] = [];
    for (const child of children) this.phrasing(child, active, nested, out);
    return out;
  }

  private phrasing(node: PhrasingContent, active: readonly Mark[], nested: boolean, out: PMNode[]) {
    const withMark = (mark: Mark) => mark.addToSet(active);
    switch (node.type) {
      case 'text': {
        if (node.value === '') return;
        const source = this.source(node);
        if (node.value.includes('[[') && source !== node.value) {
          out.push(this.rawInline(source, active, nested));
          return;
        }
        splitWikiLinks(node.value, active, out);
        return;
      }
      case 'strong':
        for (const child of node.children) this.phrasing(child, withMark(marks.strong.create()), nested, out);
        return;
      case 'emphasis':
        for (const child of node.children) this.phrasing(child, withMark(marks.em.create()), nested, out);
        return;
      case 'delete':
        for (const child of node.children) this.phrasing(child, withMark(marks.strike.create()), nested, out);
        return;
      case 'inlineCode':
        if (node.value === '') out.push(this.rawInline(this.source(node), active, nested));
        else out.push(schema.text(node.value, withMark(marks.code.create())));
        return;
      case 'break':
        out.push(nodes.hard_break.create(null, null, active));
        return;
      case 'link': {
        if (!isSafeLink(node.url) || node.children.length === 0) {
          out.push(this.rawInline(this.source(node), active, nested));
          return;
        }
        const link = marks.link.create({ href: node.url, title: node.title ?? null });
        for (const child of node.children) this.phrasing(child, withMark(link), nested, out);
        return;
      }
      default:
        out.push(this.rawInline(this.source(node), active, nested));
    }
  }
}

function splitWikiLinks(text: string, active: readonly Mark[], out: PMNode[]) {
  let last = 0;
  for (const match of text.matchAll(WIKI_CANDIDATE)) {
    if (match.index > last) out.push(schema.text(text.slice(last, match.index), active));
    const piece = match[0];
    const type = parseWikiLink(piece) ? nodes[WIKI_LINK] : nodes[RAW_INLINE];
    out.push(type.create({ markdown: piece }, null, active));
    last = match.index + piece.length;
  }
  if (last < text.length) out.push(schema.text(text.slice(last), active));
}

/** A block quote opening with a callout marker as written (not escaped). */
function isCallout(node: Blockquote, text: string): boolean {
  const first = node.children[0];
  if (first?.type !== 'paragraph') return false;
  const lead = first.children[0];
  if (lead?.type !== 'text') return false;
  const marker = parseCalloutMarker(lead.value);
  if (!marker) return false;
  const at = lead.position!.start.offset!;
  return text.slice(at, at + marker.length) === lead.value.slice(0, marker.length);
}

/** Front matter, or a lone byte-order mark, that precedes the Markdown. */
export function leadOf(source: string): string {
  // The parser drops a leading byte-order mark and counts after it: parse past it instead.
  return frontMatterOf(source) || (source.startsWith('\uFEFF') ? '\uFEFF' : '');
}

/** The text between `from` and `to` as one preserved block, the blank lines after it left out. */
export function asWritten(source: string, from: number, to: number): SourceBlock {
  const end = from + source.slice(from, to).trimEnd().length;
  return { node: rawBlock(source.slice(from, end)), start: from, end };
}

export interface ReadRange {
  blocks: SourceBlock[];
  /** The last top-level node of the parse, if any. */
  last: RootContent | undefined;
}

/**
 * The top-level blocks of `source` between `from` and `to`, read as a document of its own; a
 * range too complex to parse in good time is one preserved block.
 */
export function readRange(source: string, from: number, to: number, definitions = ''): ReadRange {
  const text = source.slice(from, to);
  if (tooComplexToParse(text)) return { blocks: [asWritten(source, from, to)], last: undefined };
  const parse = (markdown: string) => fromMarkdown(markdown, { extensions: [gfm()], mdastExtensions: [gfmFromMarkdown()] });
  // The note's definitions read after the range, so that its references read as in the whole
  // note; they add blocks only after the range's end, which are dropped. A block the range
  // leaves open would take them in: the range is then read alone.
  let children = parse(definitions === '' ? text : `${text}\n\n${definitions}`).children;
  if (definitions !== '') {
    const straddles = children.some((child) => child.position!.start.offset! < text.length && child.position!.end.offset! > text.length);
    children = straddles ? parse(text).children : children.filter((child) => child.position!.start.offset! < text.length);
  }
  const reader = new Reader(text, from);
  const blocks: SourceBlock[] = [];
  for (const child of children) {
    const block = reader.block(child);
    const previous = blocks.at(-1);
    // The parser can give a block a range that takes in its predecessor (a definition
    // before a setext heading): the two are kept as one raw block.
    if (previous && block.start < previous.end) {
      const end = Math.max(previous.end, block.end);
      blocks[blocks.length - 1] = { node: rawBlock(source.slice(previous.start, end)), start: previous.start, end };
    } else {
      blocks.push(block);
    }
  }
  return { blocks, last: children.at(-1) };
}
