// One opening of a note in the visual editor: the document built from its Markdown, and the
// writer that gives the edited document back as Markdown, copying every block the user left
// alone from the note's own text.

import type { Node as PMNode } from 'prosemirror-model';
import { utf8Length } from '../editors/SourceEditor';
import { writeBlock } from './blockWriter';
import { rawBlock } from './markdownToDoc';
import { NoteChunks } from './noteChunks';
import { nodes, RAW_BLOCK } from './schema';

export interface SourceRecord {
  node: PMNode;
  raw: string;
  start: number;
  end: number;
  index: number;
  /** The size of `raw` in UTF-8 bytes once asked for, -1 before. */
  bytes: number;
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

/** The blocks a stretch of the rest replaced, for the editor to put in place of `rest`. */
export interface LoadedStretch {
  rest: PMNode;
  blocks: PMNode[];
}

export class RoundTrip {
  readonly source: string;
  readonly originals: SourceRecord[] = [];
  readonly signatures = new Map<string, SourceRecord[]>();
  doc: PMNode;
  private readonly bom: boolean;
  private readonly chunks: NoteChunks;
  /** The note's unread rest, kept whole as one raw block until it is read. */
  private restRecord: SourceRecord | null = null;
  private sourceSize: number | undefined;

  /** Reads the note, all at once or, given `firstBytes`, that much of it with the rest left to `loadMore`. */
  constructor(source: string, firstBytes = Infinity) {
    this.source = source;
    this.bom = source.startsWith('\uFEFF');
    this.chunks = new NoteChunks(source);
    for (const block of this.chunks.lead()) this.add(block);
    const blocks = this.chunks.next(firstBytes === Infinity ? source.length : firstBytes);
    for (const block of blocks) this.add(block);
    this.keepRest();
    this.doc = this.currentDoc();
  }

  /** The raw block standing for the unread rest, or null once the whole note is read. */
  get rest(): PMNode | null {
    return this.restRecord?.node ?? null;
  }

  /** Blocks kept as raw Markdown, the unread rest aside. */
  get preserved(): number {
    return this.originals.filter((record) => record.node.type.name === RAW_BLOCK && record !== this.restRecord).length;
  }

  /** Reads at least `bytes` more of the rest; null when it was all read. */
  loadMore(bytes: number): LoadedStretch | null {
    const old = this.restRecord;
    if (!old) return null;
    this.originals.pop();
    this.signatures.delete(signatureOf(old.node));
    this.restRecord = null;
    const blocks = this.chunks.next(bytes);
    const first = this.originals.length;
    for (const block of blocks) this.add(block);
    this.keepRest();
    this.doc = this.currentDoc();
    return { rest: old.node, blocks: this.originals.slice(first).map((record) => record.node) };
  }

  private add(block: { node: PMNode; start: number; end: number }) {
    // One shape for every record, size included, keeps the per-keystroke walk fast.
    const record: SourceRecord = {
      node: block.node,
      raw: this.source.slice(block.start, block.end),
      start: block.start,
      end: block.end,
      index: this.originals.length,
      bytes: -1,
    };
    this.originals.push(record);
    const signature = signatureOf(record.node);
    const list = this.signatures.get(signature);
    if (list) list.push(record);
    else this.signatures.set(signature, [record]);
    return record;
  }

  private keepRest() {
    if (this.chunks.done) return;
    const start = this.chunks.offset;
    this.restRecord = this.add({ node: rawBlock(this.source.slice(start)), start, end: this.source.length });
  }

  private currentDoc(): PMNode {
    const content = this.originals.length > 0 ? this.originals.map((record) => record.node) : [nodes.paragraph.create()];
    return nodes.doc.create(null, content);
  }

  serialize(doc: PMNode): string {
    return this.write(doc).markdown;
  }

  /**
   * The document as Markdown with its size in UTF-8 bytes, summed from sizes kept per block so
   * that a keystroke costs the blocks, not the note's characters.
   */
  write(doc: PMNode): { markdown: string; bytes: number } {
    if (doc.eq(this.doc)) return { markdown: this.source, bytes: this.sourceBytes() };
    const seen = new Map<string, number>();
    let output = '';
    let bytes = 0;
    // The first and last pieces put, so that checking the ends never flattens the whole output.
    let head = '';
    let tail = '';
    const put = (text: string, size = utf8Length(text)) => {
      output += text;
      bytes += size;
      if (text === '') return;
      head ||= text;
      tail = text;
    };
    let previous: SourceRecord | undefined;
    // By index: the positions that forEach works out are not needed here.
    for (let i = 0; i < doc.childCount; i += 1) {
      const block = doc.child(i);
      const signature = signatureOf(block);
      const count = seen.get(signature) ?? 0;
      seen.set(signature, count + 1);
      const match = this.signatures.get(signature)?.[count];
      if (output === '') {
        if (match?.index === 0) put(this.source.slice(0, match.start));
      } else if (match && previous && match.index === previous.index + 1) {
        put(this.source.slice(previous.end, match.start));
      } else {
        put('\n\n');
      }
      if (match) {
        if (match.bytes < 0) match.bytes = utf8Length(match.raw);
        put(match.raw, match.bytes);
      } else {
        put(block.type.name === RAW_BLOCK ? (block.attrs.markdown as string) : writeBlock(block));
      }
      previous = match;
    }
    const lastRecord = this.originals.at(-1);
    if (previous && previous === lastRecord) put(this.source.slice(previous.end));
    else if (this.source.endsWith('\n') && !tail.endsWith('\n')) put('\n');
    // The byte-order mark belongs to the file, not to a block: keep it whatever was edited.
    if (this.bom && !head.startsWith('\uFEFF')) {
      output = `\uFEFF${output}`;
      bytes += 3;
    }
    return { markdown: output, bytes };
  }

  private sourceBytes(): number {
    return (this.sourceSize ??= utf8Length(this.source));
  }
}
