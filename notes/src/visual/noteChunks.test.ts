import spec from 'commonmark-spec';
import type { Node as PMNode } from 'prosemirror-model';
import { describe, expect, it } from 'vitest';
import { RoundTrip, signatureOf } from './roundTrip';
import { nodes, schema } from './schema';

const EXAMPLES: string[] = spec.tests.map((test: { markdown: string }) => test.markdown);

// Cuts that look safe by the line but are not: what follows the blank line still belongs above.
const TRAPS = [
  '```\na\n\nb\n```\n\nafter\n',
  '~~~~\na\n\n~~~\nstill code\n\n~~~~\n\nafter',
  '<!--\n\nx\n\n-->\n\nafter',
  '<script>\n\nx\n\n</script>\n\nafter',
  '<div>\n\nx\n</div>\n\nafter',
  '- a\n\n- b\n\nafter',
  '1. a\n\n2) b\n\n10. c\n\nafter',
  '> a\n\n> b\n\nafter',
  'a\n\n    code\n\nb',
  '[x]\n\n[x]: /url\n\nafter [^1]\n\n[^1]: note',
  '| a |\n| - |\n| b |\n\nafter',
  '---\ntitle: x\n---\n\nfirst\n\nsecond\r\n\r\nthird',
  '\uFEFFone\n\ntwo',
];

const records = (trip: RoundTrip) => trip.originals.map((record) => [record.start, record.end, signatureOf(record.node)]);

/** The note read a stretch at a time, with the smallest stretches the cuts allow. */
function readInStretches(source: string): RoundTrip {
  const trip = new RoundTrip(source, 0);
  while (trip.loadMore(0));
  return trip;
}

/** The same, two stretches read ahead before each is taken into the document. */
function readAheadInStretches(source: string): RoundTrip {
  const trip = new RoundTrip(source, 0);
  while (trip.rest) {
    trip.readAhead(0);
    trip.readAhead(0);
    trip.loadMore(0);
  }
  return trip;
}

describe('reading a note a stretch at a time', { timeout: 60_000 }, () => {
  it('gives exactly the blocks and ranges of reading it whole', () => {
    const sources = [...EXAMPLES, ...EXAMPLES.slice(1).map((text, i) => `${EXAMPLES[i]}\n\n${text}`), ...TRAPS];
    let cut = 0;
    for (const source of sources) {
      if (new RoundTrip(source, 0).rest) cut += 1;
      const whole = records(new RoundTrip(source));
      for (const trip of [readInStretches(source), readAheadInStretches(source)]) {
        expect(records(trip), JSON.stringify(source)).toEqual(whole);
        expect(trip.serialize(trip.doc)).toBe(source);
      }
    }
    // The comparison means something only if many of them were in fact cut.
    expect(cut).toBeGreaterThan(sources.length / 4);
  });

  it('reads a note longer than one parse whole when asked to, every paragraph as rich text', () => {
    const source = Array.from({ length: 300 }, (_, i) => `Paragraph ${i} of an ordinary note, long enough to matter here.`).join('\n\n');
    expect(source.length).toBeGreaterThan(16_000);
    const trip = new RoundTrip(source);
    expect(trip.rest).toBeNull();
    expect(trip.doc.childCount).toBe(300);
    expect(trip.preserved).toBe(0);
  });

  it('keeps edits made while the rest is unread, and a deleted rest stays deleted', () => {
    const source = '# Top\n\nfirst\n\nsecond\n';
    const trip = new RoundTrip(source, 0);
    const rest = trip.rest!;
    expect(rest.attrs.markdown).toBe('first\n\nsecond\n');
    expect(trip.serialize(trip.doc)).toBe(source);
    const heading = nodes.heading.create({ level: 1 }, schema.text('Top!'));
    expect(trip.serialize(docOf([heading, rest]))).toBe('# Top!\n\nfirst\n\nsecond\n');

    // The next stretch takes the rest's place in the edited document.
    const loaded = trip.loadMore(0)!;
    expect(loaded.rest).toBe(rest);
    expect(trip.rest!.attrs.markdown).toBe('second\n');
    expect(trip.serialize(docOf([heading, ...loaded.blocks]))).toBe('# Top!\n\nfirst\n\nsecond\n');
    // Removed before it was read: it is gone from what is written.
    expect(trip.serialize(docOf([heading, loaded.blocks[0]]))).toBe('# Top!\n\nfirst\n');
    expect(trip.preserved).toBe(0);
    expect(trip.loadMore(0)!.blocks.map((block) => block.textContent)).toEqual(['second']);
    expect(trip.rest).toBeNull();
    expect(trip.loadMore(0)).toBeNull();
  });

  it('reads ahead without changing the document or what is written until the blocks are taken', () => {
    const source = '# Top\n\nfirst\n\n\nsecond\n\nthird\n';
    const trip = new RoundTrip(source, 0);
    const rest = trip.rest!;
    expect(trip.readAhead(0)).toBe(true);
    expect(trip.readAheadSize).toBe('first\n\n\n'.length);
    expect(trip.rest).toBe(rest);
    const heading = nodes.heading.create({ level: 1 }, schema.text('Top!'));
    expect(trip.serialize(docOf([heading, rest]))).toBe('# Top!\n\nfirst\n\n\nsecond\n\nthird\n');
    while (trip.readAhead(0));
    const loaded = trip.loadMore(0)!;
    expect(loaded.rest).toBe(rest);
    expect(loaded.blocks.map((block) => block.textContent)).toEqual(['first', 'second', 'third']);
    expect(trip.rest).toBeNull();
    expect(trip.readAheadSize).toBe(0);
    expect(trip.serialize(docOf([heading, ...loaded.blocks]))).toBe('# Top!\n\nfirst\n\n\nsecond\n\nthird\n');
    expect(trip.readAhead(0)).toBe(false);
  });
});

const docOf = (blocks: PMNode[]) => nodes.doc.create(null, blocks);
