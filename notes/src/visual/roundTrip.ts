// One opening of a note in the visual editor: the document built from its Markdown, and the
// writer that gives the edited document back as Markdown, copying every block the user left
// alone from the note's own text.

import type { Node as PMNode } from 'prosemirror-model';
import { utf8Length } from '../model/limits';
import { writeBlock } from './blockWriter';
import { rawBlock, type SourceBlock } from './markdownToDoc';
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

/** A written document, kept to write the next one from. */
interface LastWrite {
  blocks: PMNode[];
  signatures: string[];
  /** Each block's original, or undefined for a block written anew. */
  matches: (SourceRecord | undefined)[];
  /** Where each block's piece (the gap before it, then its text) ends in `body`, in characters and UTF-8 bytes. */
  ends: number[];
  byteEnds: number[];
  /** How many blocks have each signature. */
  totals: Map<string, number>;
  /** The output without the byte-order mark that `bom` says goes before it. */
  body: string;
  bytes: number;
  bom: boolean;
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
  /** Blocks of the rest read ahead, not yet in the document. */
  private ahead: SourceBlock[] = [];
  private sourceSize: number | undefined;
  /** The last document written in full or in part, to write the next one from. */
  private last: LastWrite | null = null;

  /** Reads the note, all at once or, given `firstBytes`, that much of it with the rest left to `loadMore`. */
  constructor(source: string, firstBytes = Infinity) {
    this.source = source;
    this.bom = source.startsWith('\uFEFF');
    this.chunks = new NoteChunks(source);
    for (const block of this.chunks.lead()) this.add(block);
    // A stretch past the parse limit ends early at a cut, so reading all takes several.
    do {
      for (const block of this.chunks.next(firstBytes === Infinity ? source.length : firstBytes)) this.add(block);
    } while (firstBytes === Infinity && !this.chunks.done);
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

  /**
   * Reads at least `bytes` more of the rest ahead, for the next `loadMore` to take: the
   * document and what is written do not change meanwhile. False once the whole rest is read.
   */
  readAhead(bytes: number): boolean {
    if (this.restRecord && !this.chunks.done) this.ahead.push(...this.chunks.next(bytes));
    return this.restRecord !== null && !this.chunks.done;
  }

  /** Characters read ahead and not yet taken. */
  get readAheadSize(): number {
    return this.restRecord ? this.chunks.offset - this.restRecord.start : 0;
  }

  /** The blocks read ahead, or else at least `bytes` more of the rest; null when it was all read. */
  loadMore(bytes: number): LoadedStretch | null {
    const old = this.restRecord;
    if (!old) return null;
    // The originals change: a block may match another one than the last write found.
    this.last = null;
    this.originals.pop();
    this.signatures.delete(signatureOf(old.node));
    this.restRecord = null;
    const blocks = this.ahead.length > 0 ? this.ahead : this.chunks.next(bytes);
    this.ahead = [];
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
    if (doc.eq(this.doc)) {
      this.last = null;
      return { markdown: this.source, bytes: this.sourceBytes() };
    }
    const written = (this.last && this.writeChanged(this.last, doc)) ?? this.writeAll(doc);
    this.last = written;
    const { body, bytes, bom } = written;
    return bom ? { markdown: `\uFEFF${body}`, bytes: bytes + 3 } : { markdown: body, bytes };
  }

  /** The block's original, given how many blocks of its signature come before it. */
  private matchOf(signature: string, count: number): SourceRecord | undefined {
    return this.signatures.get(signature)?.[count];
  }

  /** What a block puts after the text before it: the gap from the source, or a blank line. */
  private gapBefore(match: SourceRecord | undefined, previous: SourceRecord | undefined, atStart: boolean): string {
    if (atStart) return match?.index === 0 ? this.source.slice(0, match.start) : '';
    if (match && previous && match.index === previous.index + 1) return this.source.slice(previous.end, match.start);
    return '\n\n';
  }

  private blockText(block: PMNode, match: SourceRecord | undefined): [string, number] {
    if (match) {
      if (match.bytes < 0) match.bytes = utf8Length(match.raw);
      return [match.raw, match.bytes];
    }
    const text = block.type.name === RAW_BLOCK ? (block.attrs.markdown as string) : writeBlock(block);
    return [text, utf8Length(text)];
  }

  private writeAll(doc: PMNode): LastWrite {
    const seen = new Map<string, number>();
    const blocks: PMNode[] = [];
    const signatures: string[] = [];
    const matches: (SourceRecord | undefined)[] = [];
    const ends: number[] = [];
    const byteEnds: number[] = [];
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
      const match = this.matchOf(signature, count);
      put(this.gapBefore(match, previous, output === ''));
      put(...this.blockText(block, match));
      blocks.push(block);
      signatures.push(signature);
      matches.push(match);
      ends.push(output.length);
      byteEnds.push(bytes);
      previous = match;
    }
    const lastRecord = this.originals.at(-1);
    if (previous && previous === lastRecord) put(this.source.slice(previous.end));
    else if (this.source.endsWith('\n') && !tail.endsWith('\n')) put('\n');
    // The byte-order mark belongs to the file, not to a block: keep it whatever was edited.
    const bom = this.bom && !head.startsWith('\uFEFF');
    return { blocks, signatures, matches, ends, byteEnds, totals: seen, body: output, bytes, bom };
  }

  /**
   * The next document from the last one, when they differ only in a run of blocks between an
   * unchanged first block and an unchanged last one (a keystroke, a pasted or removed block):
   * only that run is written, and the text around it is the last output's. Null when the run
   * changes which original a block outside it matches, or touches where the text starts or ends.
   */
  private writeChanged(last: LastWrite, doc: PMNode): LastWrite | null {
    const oldCount = last.blocks.length;
    const newCount = doc.childCount;
    let prefix = 0;
    while (prefix < oldCount && prefix < newCount && doc.child(prefix) === last.blocks[prefix]) prefix += 1;
    let suffix = 0;
    while (
      suffix < oldCount - prefix &&
      suffix < newCount - prefix &&
      doc.child(newCount - 1 - suffix) === last.blocks[oldCount - 1 - suffix]
    ) {
      suffix += 1;
    }
    // The output must have begun before the run, and the last block must put text of its own,
    // so that the start (and the byte-order mark) and the end are as they were.
    if (prefix === 0 || suffix === 0 || last.ends[prefix - 1] === 0) return null;
    if (this.blockText(last.blocks[oldCount - 1], last.matches[oldCount - 1])[0] === '') return null;

    const oldEnd = oldCount - suffix;
    const newEnd = newCount - suffix;
    // A signature whose number of blocks the run changes must occur nowhere else: the blocks
    // after the run would match other originals.
    const delta = new Map<string, number>();
    for (let i = prefix; i < oldEnd; i += 1) delta.set(last.signatures[i], (delta.get(last.signatures[i]) ?? 0) - 1);
    const signatures: string[] = [];
    for (let i = prefix; i < newEnd; i += 1) {
      const signature = signatureOf(doc.child(i));
      signatures.push(signature);
      delta.set(signature, (delta.get(signature) ?? 0) + 1);
    }
    const removedMatches = new Map<string, (SourceRecord | undefined)[]>();
    for (let i = prefix; i < oldEnd; i += 1) {
      const list = removedMatches.get(last.signatures[i]);
      if (list) list.push(last.matches[i]);
      else removedMatches.set(last.signatures[i], [last.matches[i]]);
    }
    for (const [signature, change] of delta) {
      if (change === 0) continue;
      const inRun = removedMatches.get(signature)?.length ?? 0;
      if ((last.totals.get(signature) ?? 0) !== inRun) return null;
    }

    // The run's blocks: a signature the run keeps as many of takes the originals its old
    // blocks had, in order; any other occurs only in the run, so counts from zero.
    const taken = new Map<string, number>();
    const matches: (SourceRecord | undefined)[] = [];
    const pieces: string[] = [];
    const pieceBytes: number[] = [];
    let previous = last.matches[prefix - 1];
    for (let k = 0; k < signatures.length; k += 1) {
      const signature = signatures[k];
      const count = taken.get(signature) ?? 0;
      taken.set(signature, count + 1);
      const match = delta.get(signature) === 0 ? removedMatches.get(signature)![count] : this.matchOf(signature, count);
      const gap = this.gapBefore(match, previous, false);
      const [text, size] = this.blockText(doc.child(prefix + k), match);
      pieces.push(gap + text);
      pieceBytes.push(utf8Length(gap) + size);
      matches.push(match);
      previous = match;
    }
    // The first block after the run keeps its original; only the gap before it may change.
    const after = last.matches[oldEnd];
    const [afterText, afterBytes] = this.blockText(last.blocks[oldEnd], after);
    const afterGap = this.gapBefore(after, previous, false);

    const from = last.ends[prefix - 1];
    const fromBytes = last.byteEnds[prefix - 1];
    const run = pieces.join('') + afterGap + afterText;
    const runBytes = pieceBytes.reduce((sum, size) => sum + size, 0) + utf8Length(afterGap) + afterBytes;
    const shift = from + run.length - last.ends[oldEnd];
    const byteShift = fromBytes + runBytes - last.byteEnds[oldEnd];
    const body = last.body.slice(0, from) + run + last.body.slice(last.ends[oldEnd]);

    // The last write's lists become the new one's: the run is replaced in place, and the
    // blocks after it move by what the run's text grew or shrank.
    const ends: number[] = [];
    const byteEnds: number[] = [];
    let end = from;
    let endBytes = fromBytes;
    for (let k = 0; k < pieces.length; k += 1) {
      end += pieces[k].length;
      endBytes += pieceBytes[k];
      ends.push(end);
      byteEnds.push(endBytes);
    }
    const runBlocks: PMNode[] = [];
    for (let i = prefix; i < newEnd; i += 1) runBlocks.push(doc.child(i));
    const removed = oldEnd - prefix;
    last.blocks.splice(prefix, removed, ...runBlocks);
    last.signatures.splice(prefix, removed, ...signatures);
    last.matches.splice(prefix, removed, ...matches);
    last.ends.splice(prefix, removed, ...ends);
    last.byteEnds.splice(prefix, removed, ...byteEnds);
    for (let i = newEnd; i < newCount; i += 1) {
      last.ends[i] += shift;
      last.byteEnds[i] += byteShift;
    }
    for (const [signature, change] of delta) {
      const total = (last.totals.get(signature) ?? 0) + change;
      if (total === 0) last.totals.delete(signature);
      else last.totals.set(signature, total);
    }
    last.body = body;
    last.bytes += byteShift;
    return last;
  }

  private sourceBytes(): number {
    return (this.sourceSize ??= utf8Length(this.source));
  }
}
