// One opening of a note in the visual editor: the document built from its Markdown, and the
// writer that gives the edited document back as Markdown, copying every block the user left
// alone from the note's own text.

import type { Node as PMNode } from 'prosemirror-model';
import { writeBlock } from './blockWriter';
import { readMarkdown } from './markdownToDoc';
import { nodes, RAW_BLOCK } from './schema';

export interface SourceRecord {
  node: PMNode;
  raw: string;
  start: number;
  end: number;
  index: number;
}

// Unchanged blocks are the same objects from one document to the next, so their
// signatures are computed once per opening however many edits follow.
const signatureCache = new WeakMap<PMNode, string>();

export function signatureOf(node: PMNode): string {
  let signature = signatureCache.get(node);
  if (signature === undefined) {
    signature = JSON.stringify(node.toJSON());
    signatureCache.set(node, signature);
  }
  return signature;
}

export class RoundTrip {
  readonly source: string;
  readonly originals: SourceRecord[];
  readonly signatures = new Map<string, SourceRecord[]>();
  readonly doc: PMNode;
  readonly preserved: number;
  private readonly bom: boolean;

  constructor(source: string) {
    this.source = source;
    this.bom = source.startsWith('\uFEFF');
    const { blocks } = readMarkdown(source);
    this.originals = blocks.map((block, index) => ({
      node: block.node,
      raw: source.slice(block.start, block.end),
      start: block.start,
      end: block.end,
      index,
    }));
    for (const record of this.originals) {
      const signature = signatureOf(record.node);
      const list = this.signatures.get(signature);
      if (list) list.push(record);
      else this.signatures.set(signature, [record]);
    }
    const content = this.originals.length > 0 ? this.originals.map((record) => record.node) : [nodes.paragraph.create()];
    this.doc = nodes.doc.create(null, content);
    this.preserved = this.originals.filter((record) => record.node.type.name === RAW_BLOCK).length;
  }

  serialize(doc: PMNode): string {
    if (doc.eq(this.doc)) return this.source;
    const seen = new Map<string, number>();
    let output = '';
    let previous: SourceRecord | undefined;
    doc.forEach((block) => {
      const signature = signatureOf(block);
      const count = seen.get(signature) ?? 0;
      seen.set(signature, count + 1);
      const match = this.signatures.get(signature)?.[count];
      const text = match ? match.raw : block.type.name === RAW_BLOCK ? (block.attrs.markdown as string) : writeBlock(block);
      if (output === '') {
        if (match?.index === 0) output = this.source.slice(0, match.start);
      } else if (match && previous && match.index === previous.index + 1) {
        output += this.source.slice(previous.end, match.start);
      } else {
        output += '\n\n';
      }
      output += text;
      previous = match;
    });
    const lastRecord = this.originals.at(-1);
    if (previous && previous === lastRecord) output += this.source.slice(previous.end);
    else if (this.source.endsWith('\n') && !output.endsWith('\n')) output += '\n';
    // The byte-order mark belongs to the file, not to a block: keep it whatever was edited.
    if (this.bom && !output.startsWith('\uFEFF')) output = `\uFEFF${output}`;
    return output;
  }
}
