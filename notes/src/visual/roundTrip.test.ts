import spec from 'commonmark-spec';
import { Fragment, Slice, type Node as PMNode } from 'prosemirror-model';
import { Transform } from 'prosemirror-transform';
import { describe, expect, it } from 'vitest';
import { utf8Length } from '../model/limits';
import { RoundTrip, signatureOf } from './roundTrip';
import { nodes, RAW_BLOCK, RAW_INLINE, schema, WIKI_LINK } from './schema';

const PROJECT_FIXTURE = [
  'Title line  \r\nsecond\r\n\r\n\r\n- a\r\n- b\r\n',
  '\n\n  lead blank lines\n\n\n\npara   \n\n# end',
  '\uFEFFHello\n\nWorld',
  '\uFEFF---\ntitle: x\n...\nBody\n',
  '---\r\na: 1\r\n---\r\n\r\nText\r\n',
  '---\n---\n',
  '---\nnot closed\n\ntext\n',
  '',
  '\n\n\n',
  'no final line feed',
];

const CORPUS: string[] = [...spec.tests.map((test: { markdown: string }) => test.markdown), ...PROJECT_FIXTURE];

const blocks = (doc: PMNode) => {
  const out: PMNode[] = [];
  doc.forEach((block) => out.push(block));
  return out;
};
const signatures = (doc: PMNode) => blocks(doc).map(signatureOf);
// A soft line break and a space read the same; the writer may put either between words.
const softSignatures = (doc: PMNode) => signatures(doc).map((text) => text.replaceAll('\\n', ' '));
// Text by "[[" that the writer has to escape reads back as raw Markdown of the same meaning,
// by the rule that keeps escaped "[[" text raw: there only the Markdown is compared.
const nearWikiBrackets = (source: string) => source.includes('[[');
const replaceBlock = (doc: PMNode, index: number, block: PMNode) => doc.replace(...rangeOf(doc, index), sliceOf(block));
function rangeOf(doc: PMNode, index: number): [number, number] {
  let from = 0;
  for (let i = 0; i < index; i += 1) from += doc.child(i).nodeSize;
  return [from, from + doc.child(index).nodeSize];
}
function sliceOf(block: PMNode) {
  return new Slice(Fragment.from(block), 0, 0);
}

/** The paragraph with "x" typed at its end. */
function appendX(paragraph: PMNode): PMNode {
  return paragraph.copy(paragraph.content.append(Fragment.from(schema.text('x'))));
}

// Hundreds of examples each: a loaded machine can take longer than the default time.
describe('round trip over the CommonMark examples and the project fixture', { timeout: 60_000 }, () => {
  it('gives back every source unchanged when nothing was edited', () => {
    for (const source of CORPUS) {
      const trip = new RoundTrip(source);
      expect(trip.write(trip.doc)).toEqual({ markdown: source, bytes: utf8Length(source) });
      // A document equal in content but rebuilt goes through block matching, not identity.
      const rebuilt = nodes.doc.create(null, trip.doc.content);
      expect(trip.write(rebuilt.copy(Fragment.fromArray(blocks(rebuilt))))).toEqual({ markdown: source, bytes: utf8Length(source) });
    }
  });

  it('rewrites only the one edited paragraph and the result reads back as the edited document', () => {
    let edited = 0;
    for (const source of CORPUS) {
      const trip = new RoundTrip(source);
      const index = trip.originals.findIndex((record) => record.node.type === nodes.paragraph);
      if (index < 0) continue;
      const seen = new Set(trip.originals.map((record) => signatureOf(record.node)));
      const changed = appendX(trip.originals[index].node);
      if (seen.has(signatureOf(changed))) continue;
      edited += 1;
      const doc = replaceBlock(trip.doc, index, changed);
      const { markdown: output, bytes } = trip.write(doc);
      expect(bytes, source).toBe(utf8Length(output));
      const records = trip.originals;
      const before = index > 0 ? source.slice(0, records[index - 1].end) + '\n\n' : '';
      const after = index < records.length - 1 ? '\n\n' + source.slice(records[index + 1].start) : '';
      const middle = output.slice(before.length, output.length - after.length);
      expect(output.slice(0, before.length), source).toBe(before);
      expect(output.slice(output.length - after.length), source).toBe(after);
      expect(middle.replace(/\n$/, '')).not.toContain('\n\n');
      if (!nearWikiBrackets(source)) expect(softSignatures(new RoundTrip(output).doc), JSON.stringify(source)).toEqual(softSignatures(doc));
    }
    expect(edited).toBeGreaterThan(300);
  });
});

/** Types `text` at the end of the last text block inside top-level block `index`. */
function typeAt(doc: PMNode, index: number, text: string): PMNode {
  const [from] = rangeOf(doc, index);
  const block = doc.child(index);
  let end = block.isTextblock ? from + 1 + block.content.size : -1;
  block.descendants((node, pos) => {
    if (node.isTextblock) end = from + 1 + pos + 1 + node.content.size;
  });
  return new Transform(doc).insert(end, schema.text(text)).doc;
}
const deleteBlock = (doc: PMNode, index: number) => new Transform(doc).delete(...rangeOf(doc, index)).doc;
const lastBlock = (doc: PMNode) => doc.childCount - 1;

const firstInline = (trip: RoundTrip) => {
  const found: PMNode[] = [];
  trip.doc.descendants((node) => {
    if (node.isInline && node.type !== schema.nodes.text) found.push(node);
  });
  return found.map((node) => [node.type.name, node.attrs.markdown]);
};

describe('round trip edits', () => {
  it.each([
    [
      'a paragraph in the middle, keeping lead and tail',
      '\n\n# A\n\n\n\nmiddle\n\n\n- b\n\n',
      (d: PMNode) => typeAt(d, 1, '!'),
      '\n\n# A\n\nmiddle!\n\n- b\n\n',
    ],
    ['the first of two identical paragraphs deleted', '*Same*\n\nOther\n\n_Same_', (d: PMNode) => deleteBlock(d, 0), 'Other\n\n*Same*'],
    ['everything deleted, final line feed kept', '# A\n\ntext\n', (d: PMNode) => deleteBlock(deleteBlock(d, 0), 0), '\n'],
    ['everything deleted, no final line feed', '# A\n\ntext', (d: PMNode) => deleteBlock(deleteBlock(d, 0), 0), ''],
    [
      'a task list written with "-" and its markers',
      '* [x] done\n* [ ] open\n',
      (d: PMNode) => typeAt(d, 0, '!'),
      '- [x] done\n- [ ] open!\n',
    ],
    [
      'a centred column kept in an edited table',
      '|a|b|\n|-|:-:|\n|1|2|',
      (d: PMNode) => typeAt(d, 0, '!'),
      '| a |  b  |\n| - | :-: |\n| 1 |  2! |',
    ],
    ['an aliased wiki link written as typed', 'See [[Plan|the plan]] now', (d: PMNode) => typeAt(d, 0, '!'), 'See [[Plan|the plan]] now!'],
    ['a link title kept', 'a [t](https://x.org "T") b', (d: PMNode) => typeAt(d, 0, '!'), 'a [t](https://x.org "T") b!'],
    [
      'raw inlines written back as their source',
      'i ![a](x.png) <b>h</b> n[^1] [r][] [j](javascript:y)\n\n[^1]: f\n\n[r]: /u',
      (d: PMNode) => typeAt(d, 0, '!'),
      'i ![a](x.png) <b>h</b> n[^1] [r][] [j](javascript:y)!\n\n[^1]: f\n\n[r]: /u',
    ],
    [
      'raw blocks untouched by an edit beside them',
      '> [!tip] T\n> body\n\n```mermaid\na-->b\n```\n\n```js title\nx\n```\n\n<div>\nhi\n</div>\n\n[d]: /u\n\n[^1]: note\n\nend',
      (d: PMNode) => typeAt(d, lastBlock(d), '!'),
      '> [!tip] T\n> body\n\n```mermaid\na-->b\n```\n\n```js title\nx\n```\n\n<div>\nhi\n</div>\n\n[d]: /u\n\n[^1]: note\n\nend!',
    ],
    ['a byte-order mark before the first block', '\uFEFFHello\n\nWorld', (d: PMNode) => typeAt(d, 1, '!'), '\uFEFFHello\n\nWorld!'],
    ['a byte-order mark when the first block changes', '\uFEFFHello\n\nWorld', (d: PMNode) => typeAt(d, 0, '!'), '\uFEFFHello!\n\nWorld'],
    ['front matter closed by "..."', '---\na: 1\n...\nBody\n', (d: PMNode) => typeAt(d, 1, '!'), '---\na: 1\n...\n\n\nBody!\n'],
    [
      'a multi-line raw inline in a quote kept whole',
      '> see [[A]] and\n> more text\n\npara',
      (d: PMNode) => typeAt(typeAt(d, 1, '!'), 1, '?'),
      '> see [[A]] and\n> more text\n\npara!?',
    ],
    [
      'a multi-line raw inline in a list kept whole',
      '- see [[A]] and\n  more text\n\npara',
      (d: PMNode) => typeAt(d, 1, '!'),
      '- see [[A]] and\n  more text\n\npara!',
    ],
    [
      'a multi-line image in a quote kept whole',
      '> an ![alt\n> text](x.png) here\n\npara',
      (d: PMNode) => typeAt(d, 1, '!'),
      '> an ![alt\n> text](x.png) here\n\npara!',
    ],
    ['a one-line wiki link in a quote stays editable', '> see [[A]] and more', (d: PMNode) => typeAt(d, 0, '!'), '> see [[A]] and more!'],
    ['typed "&#x20;" at a line end', 'Use', (d: PMNode) => typeAt(d, 0, ' &#x20;'), 'Use \\&#x20;'],
  ])('%s', (_name, source, edit, expected) => {
    const trip = new RoundTrip(source);
    const doc = edit(trip.doc);
    const output = trip.serialize(doc);
    expect(output).toBe(expected);
    expect(softSignatures(new RoundTrip(output).doc)).toEqual(softSignatures(doc));
  });

  it('writes each of a run of edits as a writer that never wrote before does', () => {
    // Typing in one block, then edits that move blocks of a signature that occurs twice.
    const insertCopy = (doc: PMNode, index: number, of: number) => {
      const [from] = rangeOf(doc, index);
      return new Transform(doc).insert(from, doc.child(of).copy(doc.child(of).content)).doc;
    };
    const steps: Array<(d: PMNode) => PMNode> = [
      (d) => typeAt(d, d.childCount >> 1, 'a'),
      (d) => typeAt(d, d.childCount >> 1, 'b'),
      (d) => insertCopy(d, d.childCount >> 1, 0),
      (d) => typeAt(d, 1, 'c'),
      (d) => insertCopy(d, 1, lastBlock(d)),
      (d) => deleteBlock(d, d.childCount >> 1),
      (d) => typeAt(d, lastBlock(d) - 1, 'd'),
      (d) => deleteBlock(d, 1),
      (d) => typeAt(d, 0, 'e'),
    ];
    // Blocks that occur more than once, so that an edit changes which original a later one matches.
    const repeated = ['Same\n\n- x\n\nSame\n\n---\n\nmiddle\n\n- x\n\nSame\n\nend\n', '# T\n\na\n\na\n\na\n\nb\n\na'];
    let checked = 0;
    for (const source of [...CORPUS, ...repeated]) {
      const trip = new RoundTrip(source);
      if (trip.doc.childCount < 3) continue;
      let doc = trip.doc;
      for (const step of steps) {
        if (doc.childCount < 3) break;
        try {
          doc = step(doc);
        } catch {
          break; // an edit the schema does not allow there
        }
        let expected: { markdown: string; bytes: number } | string;
        try {
          expected = new RoundTrip(source).write(doc);
        } catch (error) {
          expected = String(error);
        }
        let written: { markdown: string; bytes: number } | string;
        try {
          written = trip.write(doc);
        } catch (error) {
          written = String(error);
        }
        expect(written, JSON.stringify(source)).toEqual(expected);
        checked += 1;
      }
      // Back to the note as it was read.
      expect(trip.write(trip.doc)).toEqual({ markdown: source, bytes: utf8Length(source) });
    }
    expect(checked).toBeGreaterThan(150);
  });

  it('drops spaces at line ends in a changed paragraph but not in a code block', () => {
    const trip = new RoundTrip('x');
    const paragraph = nodes.paragraph.create(null, [schema.text('a b ')]);
    const code = nodes.code_block.create(null, schema.text('a  \nb'));
    expect(trip.serialize(nodes.doc.create(null, [paragraph, code]))).toBe('a b\n\n```\na  \nb\n```');
  });

  it.each([
    ['front matter', '---\ntitle: x\n---\n# Hi', [RAW_BLOCK, 'heading'], 1],
    [
      'a callout, mermaid, a fence with more words, HTML and a definition',
      '> [!note]\n> a\n\n```mermaid\nx\n```\n\n```js x\n```\n\n<p>\n\n[a]: /b',
      [RAW_BLOCK, RAW_BLOCK, RAW_BLOCK, RAW_BLOCK, RAW_BLOCK],
      5,
    ],
    ['an escaped callout marker', '> \\[!note] plain', ['blockquote'], 0],
    ['a list holding an HTML block', '- a\n\n  <div>x</div>', [RAW_BLOCK], 1],
    ['a list of paragraphs, code and a nested list', '- a\n\n  ```\n  c\n  ```\n- b\n  - c', ['bullet_list'], 0],
    ['nothing but blank lines', '\n\n', ['paragraph'], 0],
  ])('builds blocks for %s', (_name, source, types, preserved) => {
    const trip = new RoundTrip(source);
    expect(blocks(trip.doc).map((block) => block.type.name)).toEqual(types);
    expect(trip.preserved).toBe(preserved);
  });

  it.each([
    [
      'See [[Plan|the plan]] and [[ Home ]]',
      [
        [WIKI_LINK, '[[Plan|the plan]]'],
        [WIKI_LINK, '[[ Home ]]'],
      ],
    ],
    [
      '[[|alias]] and [[  ]]',
      [
        [RAW_INLINE, '[[|alias]]'],
        [RAW_INLINE, '[[  ]]'],
      ],
    ],
    ['\\[[A]] escaped', [[RAW_INLINE, '\\[[A]] escaped']]],
    [
      '[a](//evil) [b](<x y>) [c](ftp://x) [d](https://ok)',
      [
        [RAW_INLINE, '[a](//evil)'],
        [RAW_INLINE, '[b](<x y>)'],
        [RAW_INLINE, '[c](ftp://x)'],
      ],
    ],
  ])('reads the inline content of %j', (source, inline) => {
    expect(firstInline(new RoundTrip(source))).toEqual(inline);
  });

  it('reads task items and table alignment into attributes', () => {
    const trip = new RoundTrip('- [x] a\n- [ ] b\n- c\n\n|a|b|\n|-|:-:|\n|1|2|');
    const items = blocks(trip.doc)[0];
    expect([0, 1, 2].map((i) => [items.child(i).attrs.task, items.child(i).attrs.done])).toEqual([
      [true, true],
      [true, false],
      [false, false],
    ]);
    const table = blocks(trip.doc)[1];
    expect([0, 1].map((row) => [0, 1].map((cell) => table.child(row).child(cell).attrs.align))).toEqual([
      [null, 'center'],
      [null, 'center'],
    ]);
  });

  it('refuses element values that do not parse and reports elements it cannot write', () => {
    expect(() => schema.nodes.table_cell.create({ align: 'middle' })).toThrow('Invalid table alignment');
    expect(() => schema.nodes[WIKI_LINK].create({ markdown: '[[a|b' })).toThrow('Invalid note link');
    const trip = new RoundTrip('a');
    const odd = nodes.doc.create(null, [
      nodes.paragraph.create(null, schema.text('x')),
      nodes.table_row.create(null, nodes.table_cell.create()),
    ]);
    expect(() => trip.serialize(odd)).toThrow('Use source mode to edit table_row.');
  });
});
