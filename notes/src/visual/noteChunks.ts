// Reads a note's blocks a stretch at a time, so that a long note shows its top at once and
// builds the rest later. A stretch ends only where reading it alone gives exactly the blocks
// that reading the whole note gives there.

import { closedAtEnd, definitionsOf, mayDefine, nextCut } from '../lib/markdownCuts';
import { asWritten, leadOf, rawBlock, readRange, type SourceBlock } from './markdownToDoc';

/**
 * The longest stretch parsed at once: the page parses it, and a stretch runs on to the next
 * blank line, which a long list or a pasted log may never have. A longer one is kept as
 * written, as one preserved block.
 */
export const CHUNK_LIMIT = 16_000;

export class NoteChunks {
  /** Where the unread rest of the note starts. */
  private at: number;
  /** The note's definitions, read after each stretch: a reference reads as in the whole note. */
  private readonly definitions: string;

  constructor(private readonly source: string) {
    this.at = leadOf(source).length;
    this.definitions = mayDefine(source) ? definitionsOf(source) : '';
  }

  /** The front matter as a raw block, if the note has one. */
  lead(): SourceBlock[] {
    const lead = leadOf(this.source);
    return lead === '' || lead === '\uFEFF' ? [] : [{ node: rawBlock(lead), start: 0, end: lead.length }];
  }

  get done(): boolean {
    return this.at >= this.source.length;
  }

  get offset(): number {
    return this.at;
  }

  /**
   * The blocks of the next stretch of at least `bytes` characters; a stretch longer than
   * `CHUNK_LIMIT` is one preserved block.
   */
  next(bytes: number): SourceBlock[] {
    const from = this.at;
    let cut = nextCut(this.source, from + bytes);
    if (cut - from > CHUNK_LIMIT) {
      // Past the limit, a shorter stretch still reads as rich text where a cut comes sooner.
      const sooner = nextCut(this.source, from + 1);
      if (sooner - from <= CHUNK_LIMIT) cut = sooner;
    }
    for (;;) {
      if (cut - from > CHUNK_LIMIT) {
        this.at = cut;
        return [asWritten(this.source, from, cut)];
      }
      // The whole note read at once holds its definitions itself.
      const whole = from === leadOf(this.source).length && cut === this.source.length;
      const read = readRange(this.source, from, cut, whole ? '' : this.definitions);
      if (cut === this.source.length || closedAtEnd(this.source.slice(from, cut), read.last)) {
        this.at = cut;
        return read.blocks;
      }
      cut = nextCut(this.source, cut);
    }
  }
}
