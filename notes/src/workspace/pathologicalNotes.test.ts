// Every note within the limits is read by each view's Markdown reader in bounded time: the read
// view's page and worker stretches, the visual editor's round trip, the source editor's grammar,
// and the note's links and plain text.
// The test's time limit only catches a hang; the benchmark (bench/pathological-notes.mjs) shows
// the times in the program.

import { describe, expect, it } from 'vitest';
import { PATHOLOGICAL_NOTES } from '../../test/pathologicalNotes';
import { boundedMarkdown } from '../editors/boundedMarkdown';
import { noteLinks, plainText } from '../model/noteText';
import { showText, shownEnd } from '../read/readStretches';
import { readTree, SHOWN_AS_WRITTEN } from '../read/readTree';
import { readInTurn, type StretchRead } from '../read/stretchReader';
import { RoundTrip } from '../visual/roundTrip';
import { RAW_BLOCK } from '../visual/schema';
import { MAX_NESTING, tooComplexToParse } from '../lib/markdownComplexity';

/** What the read view shows of `text`: its page stretches, then the worker's, as HTML. */
async function readAll(text: string): Promise<string> {
  const shown = showText(text, null, () => null as never);
  const html = shown.parts.map((part) => part.source);
  const from = shownEnd(shown);
  if (from >= text.length) return html.join('');
  const reads = await new Promise<StretchRead[]>((done) => {
    const answered: StretchRead[] = [];
    readInTurn({ generation: shown.generation, text, from, html: true }, (read) => {
      answered.push(read);
      if (read.to >= text.length) done(answered);
    });
  });
  expect(reads[0].from).toBe(from);
  // A stretch answered as a tree is rendered by the page's renderers.
  return reads.map((read) => read.html ?? text.slice(read.from, read.to)).join('');
}

/** The visual editor's reading of `text`, its top first and then stretch by stretch. */
function openVisual(text: string): RoundTrip {
  const trip = new RoundTrip(text, 6_000);
  while (trip.rest) trip.loadMore(12_000);
  return trip;
}

describe('pathological notes', () => {
  it.each(PATHOLOGICAL_NOTES)(
    '$name: Read, Visual, the source grammar and the note text read it in bounded time, and nothing is lost',
    async ({ name, body }) => {
      const read = await readAll(body);
      expect(read.length).toBeGreaterThan(0);
      const trip = openVisual(body);
      expect(trip.serialize(trip.doc)).toBe(body);
      const tree = boundedMarkdown().language.parser.parse(body);
      expect(tree.length).toBe(body.length);
      // The note's links and plain text, which the list, the graph and search read on every change.
      expect(noteLinks(body).length).toBeLessThanOrEqual(body.length);
      expect(plainText(body).length).toBeLessThanOrEqual(body.length);
      if (name.startsWith('ordinary')) {
        // A note as people write it is never shown as written.
        expect(read).not.toContain(SHOWN_AS_WRITTEN);
        trip.doc.forEach((block) => {
          if (block.type.name === RAW_BLOCK) expect(block.attrs.markdown).toMatch(/^> \[!tip\]/);
        });
      }
    },
  );
});

describe('the check before parsing', () => {
  it.each([
    { name: 'nesting as deep as notes go', text: `${'> '.repeat(4)}${'- '.repeat(4)}text\n${'  '.repeat(8)}- deep item`, complex: false },
    { name: 'nesting one past the bound', text: `${'>'.repeat(MAX_NESTING + 1)} x`, complex: true },
    { name: 'many links, a paragraph each', text: '[[Note]] [a](b) *c* `d`\n\n'.repeat(2_000), complex: false },
    { name: 'deep indentation inside a fence', text: '```\n' + `${' '.repeat(200)}- x\n`.repeat(10) + '```\n', complex: false },
    { name: 'a fence that never closes holds no paragraphs', text: '```\n' + '[[a]] '.repeat(5_000), complex: false },
    { name: 'a closed fence before a paragraph of delimiters', text: '```js\ncode\n```\n\n' + '[[a]] '.repeat(1_000), complex: true },
    { name: 'one paragraph of delimiters', text: '[[a]] '.repeat(1_000), complex: true },
    { name: 'a list of links, an item a line', text: '- [[Note]] and [[Other]]\n'.repeat(5_000), complex: false },
  ])('$name: too complex $complex', ({ text, complex }) => {
    expect(tooComplexToParse(text)).toBe(complex);
  });

  it('shows a stretch too complex to parse as written, under the sentence that says so', () => {
    const text = `${'>'.repeat(1_000)} <b>x</b>`;
    const { tree, closed } = readTree(text);
    expect(closed).toBe(true);
    expect(JSON.stringify(tree)).toContain(SHOWN_AS_WRITTEN);
    const trip = new RoundTrip(text);
    expect(trip.doc.childCount).toBe(1);
    expect(trip.doc.child(0).type.name).toBe(RAW_BLOCK);
  });
});
