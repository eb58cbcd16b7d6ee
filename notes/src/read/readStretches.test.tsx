import spec from 'commonmark-spec';
import Markdown, { defaultUrlTransform } from 'react-markdown';
import { renderToString } from 'react-dom/server';
import remarkGfm from 'remark-gfm';
import { describe, expect, it } from 'vitest';
import { cutsAt, nextCut } from '../lib/markdownCuts';
import { newNote } from '../model/noteEdits';
import { isInternalAddress } from './internalLinks';
import { COMPONENTS, renderTree, Stretch } from './ReadView';
import { addRead, showText, shownEnd } from './readStretches';
import { readTree, rehypeFinish } from './readTree';
import { remarkCallouts, remarkTags, remarkWikiLinks } from './remarkPlugins';
import { nextStretch, STRETCH_SIZES, stretchDefinitions, type Stretch as Planned } from './stretchCuts';
import { stretchHtml } from './stretchHtml';
import { readInTurn, type StretchRead } from './stretchReader';

const EXAMPLES: string[] = spec.tests.map((test: { markdown: string }) => test.markdown);

// Cuts that look safe by the line but are not, and what only the read view makes of a note.
const FIXTURES = [
  '```\na\n\nb\n```\n\nafter\n',
  '~~~~\na\n\n~~~\nstill code\n\n~~~~\n\nafter',
  '<!--\n\nx\n\n-->\n\nafter',
  '- a\n\n- b\n\nafter',
  '> a\n\n> b\n\nafter',
  '[x]\n\n[x]: /url\n\nafter [^1]\n\n[^1]: note',
  '- [ ] one\n\n```\n- [ ] in code\n\n- [ ] still code\n```\n\n- [x] two **Ana**\n\npara\n\n1. [ ] three',
  '> [!tip] Hint\n> body\n\n> [!faq]- Why?\n\n> second\n\nSee [[Plan|the plan]] and #tag\n\n## Über Café\n\n#start',
  '```mermaid\ngraph TD\n\nA-->B\n```\n\ntext',
];

const notes = [newNote('Plan', 'Notes', '#tag')];
const ignore = () => undefined;

/** The HTML of `body` shown in the given stretches, without the wrappers and the white space around tags (the line feeds between blocks). */
function html(body: string, prefix: number, stretches: readonly Planned[]): string {
  const definitions = stretchDefinitions(body.slice(prefix));
  return stretches
    .map((stretch) =>
      renderToString(
        <Stretch
          view={renderTree(readTree(stretch.source, definitions).tree)}
          offset={prefix + stretch.from}
          body={body}
          notes={notes}
          onLink={ignore}
          onTag={ignore}
          onToggleTask={ignore}
        />,
      ).replace(/^<div class="read-stretch">([\s\S]*)<\/div>$/, '$1'),
    )
    .join('')
    .replace(/<!-- -->/g, '')
    .replace(/\s*(<[^>]*>)\s*/g, '$1');
}

/** The stretches the read view ends with for `text`, each as small as the cuts allow. */
function smallestStretches(text: string): Planned[] {
  const stretches: Planned[] = [];
  const definitions = stretchDefinitions(text);
  const read = (source: string) => readTree(source, definitions);
  do stretches.push(nextStretch(text, stretches.at(-1)?.to ?? 0, 0, read)!);
  while (stretches.at(-1)!.to < text.length);
  return stretches;
}

describe('the read view in stretches', { timeout: 120_000 }, () => {
  it('shows exactly what the whole note shows: blocks, task boxes, ids, callouts', () => {
    const sources = [...EXAMPLES, ...EXAMPLES.slice(1).map((text, i) => `${EXAMPLES[i]}\n\n${text}`), ...FIXTURES];
    let cut = 0;
    for (const source of sources) {
      // A byte-order mark shifts every offset by one: the fixtures' task boxes must follow.
      for (const body of FIXTURES.includes(source) ? [source, `\uFEFF${source}`] : [source]) {
        const prefix = body.length - source.length;
        const stretches = smallestStretches(source);
        if (stretches.length > 1) cut += 1;
        expect(html(body, prefix, stretches), JSON.stringify(body)).toBe(html(body, prefix, [{ from: 0, to: source.length, source }]));
      }
    }
    // The comparison means something only if many of them were in fact cut.
    expect(cut).toBeGreaterThan(sources.length / 4);
  });

  it('keeps a task box of a later stretch tied to its line in the whole body', () => {
    const body = `${'para\n\n'.repeat(50)}- [ ] late task\n`;
    const stretches = smallestStretches(body);
    expect(stretches.length).toBeGreaterThan(10);
    const last = html(body, 0, stretches.slice(-1));
    expect(last).toContain('aria-label="Done: late task"');
    expect(last).not.toContain('disabled');
  });

  it('ends a stretch at the first cut past its size, and further on while its last block runs on', () => {
    const text = 'a\n\n'.repeat(3_000);
    const first = nextStretch(text, 0, 4_000, readTree)!;
    expect(first.to).toBe(4_002);
    const fenced = `${'a\n\n'.repeat(10)}\`\`\`\n${'code\n\n'.repeat(10)}\`\`\`\n\nafter\n`;
    const stretch = nextStretch(fenced, 0, 31, readTree)!;
    expect(stretch.source.endsWith('```\n\n')).toBe(true);
    expect(stretch.read.closed).toBe(true);
  });

  it('cuts exactly where the stretches are cut', () => {
    for (const text of [...EXAMPLES, ...FIXTURES]) {
      const cuts = new Set<number>();
      for (let at = nextCut(text, 0); at < text.length; at = nextCut(text, at)) cuts.add(at);
      for (let at = 0; at < text.length; at += 1) expect(cutsAt(text, at), `${JSON.stringify(text)} at ${at}`).toBe(cuts.has(at));
    }
  });
});

const READ_VIEW_PLUGINS = [remarkGfm, remarkCallouts, remarkWikiLinks, remarkTags];

describe("the read view's tree", { timeout: 120_000 }, () => {
  it('renders what the Markdown component renders with the same plugins and filter', () => {
    for (const source of [...EXAMPLES, ...FIXTURES]) {
      const expected = renderToString(
        <Markdown
          remarkPlugins={READ_VIEW_PLUGINS}
          rehypePlugins={[rehypeFinish]}
          urlTransform={(url) => (isInternalAddress(url) ? url : defaultUrlTransform(url))}
          components={COMPONENTS}
        >
          {source}
        </Markdown>,
      );
      expect(renderToString(renderTree(readTree(source).tree)), JSON.stringify(source)).toBe(expected);
    }
  });
});

// Every callout type, folded and not, nested, with tasks, links and tags in its body.
const CALLOUTS = [
  ...['note', 'summary', 'info', 'todo', 'hint', 'done', 'help', 'caution', 'fail', 'error', 'bug', 'example', 'cite', 'other'].map(
    (type, i) => `> [!${type}]${['', '+', '-'][i % 3]} Title ${i}\n> body with [[Plan]] and #tag${i}\n> - [ ] task ${i}`,
  ),
  '> [!tip] Outer\n> > [!warning]- Inner\n> > text',
  '| a | b | c |\n|:--|:-:|--:|\n| 1 | [[x]] | #t |',
  '3. [x] started late\n4. [ ] and on\n\n  - [ ] loose\n\n  - [x] items',
].join('\n\n');

/** A written stretch without the attributes only the container reads. */
const withoutTargets = (html: string) => html.replace(/ data-(?:note|tag|task-offset)="[^"]*"/g, '');

describe('stretches written as HTML', { timeout: 120_000 }, () => {
  it('are what the renderers render, every link shown missing until the page finds its note', () => {
    let unwritten = 0;
    const sources = [...EXAMPLES, ...FIXTURES, CALLOUTS];
    for (const source of sources) {
      const { tree } = readTree(source);
      const written = stretchHtml(tree, source, 0);
      if (written === null) {
        unwritten += 1;
        continue;
      }
      const rendered = renderToString(
        <Stretch view={renderTree(tree)} offset={0} body={source} notes={[]} onLink={ignore} onTag={ignore} onToggleTask={ignore} />,
      )
        .replace(/^<div class="read-stretch">([\s\S]*)<\/div>$/, '$1')
        .replace(/<!-- -->/g, '');
      expect(withoutTargets(written), JSON.stringify(source)).toBe(rendered);
    }
    // Left to the renderers: footnotes and diagrams only.
    expect(unwritten).toBeLessThan(5);
  });

  it('carry targets and task offsets in the whole text, escaped; a diagram is left to the page', () => {
    const text = `intro\n\n- [ ] first [[a"b<c|x]] #t&g\n`;
    const from = text.indexOf('- [ ]');
    const written = stretchHtml(readTree(text.slice(from)).tree, text, from);
    expect(written).toContain(`data-task-offset="${from}"`);
    expect(written).toContain('aria-label="Done: first x #t&amp;g"');
    expect(written).toContain('data-note="a&quot;b&lt;c"');
    expect(stretchHtml(readTree('```mermaid\ngraph TD\n```').tree, '', 0)).toBeNull();
  });
});

/** The reader's stretches after the shown ones, read on the page. */
async function readRest(shown: ReturnType<typeof showText>): Promise<ReturnType<typeof showText>> {
  const reads: StretchRead[] = [];
  await new Promise<void>((done) => {
    if (shownEnd(shown) >= shown.text.length) return done();
    readInTurn({ generation: shown.generation, text: shown.text, from: shownEnd(shown) }, (read) => {
      reads.push(read);
      if (read.to >= shown.text.length) done();
    });
  });
  return addRead(shown, reads, renderTree);
}

describe('what a new text shows at once', () => {
  const long = (mark: string) =>
    Array.from({ length: 40 }, (_, i) => `## Part ${i}\n\n- [${i === 20 ? mark : ' '}] task ${i}\n${'word '.repeat(200)}\n`).join('\n');

  it('shows only the first stretch of a note opened, and the rest as it is read', async () => {
    const shown = showText(long(' '), null, renderTree);
    expect(shown.parts).toHaveLength(1);
    expect(shown.parts[0].to).toBeGreaterThanOrEqual(STRETCH_SIZES.first);
    const whole = await readRest(shown);
    expect(shownEnd(whole)).toBe(whole.text.length);
    expect(whole.parts.map((part) => part.source).join('')).toBe(whole.text);
  });

  it('keeps what was shown after a ticked task, reading again only the stretch that changed', async () => {
    const before = await readRest(showText(long(' '), null, renderTree));
    const after = showText(long('x'), before, renderTree);
    expect(shownEnd(after)).toBe(after.text.length);
    const changed = after.parts.filter((part, index) => part !== before.parts[index]);
    expect(changed).toHaveLength(1);
    expect(changed[0].source).toContain('- [x] task 20');
  });

  it('reads a different note from its start, not as far as the last one was shown', async () => {
    const before = await readRest(showText(long(' '), null, renderTree));
    const other = showText(long(' ').replaceAll('word', 'other'), before, renderTree);
    expect(other.parts).toHaveLength(1);
    // Answers read for the earlier text are not added to this one.
    expect(
      addRead(
        other,
        [{ generation: before.generation, from: shownEnd(other), to: other.text.length, opensWithBreak: false, ...readTree('text') }],
        renderTree,
      ),
    ).toBe(other);
  });
});
