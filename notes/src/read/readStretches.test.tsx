import spec from 'commonmark-spec';
import { renderToString } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import { newNote } from '../model/noteEdits';
import { readStretch, Stretch } from './ReadView';
import { planComplete, planStretches, type Stretch as Planned } from './readStretches';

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
  return stretches
    .map((stretch) =>
      renderToString(
        <Stretch
          source={stretch.source}
          offset={prefix + stretch.from}
          body={body}
          notes={notes}
          onLink={ignore}
          onTag={ignore}
          onToggleTask={ignore}
          read={ignore}
        />,
      ).replace(/^<div class="read-stretch">([\s\S]*)<\/div>$/, '$1'),
    )
    .join('')
    .replace(/<!-- -->/g, '')
    .replace(/\s*(<[^>]*>)\s*/g, '$1');
}

/** The stretches the read view ends with for `text`, each as small as the cuts allow. */
function smallestStretches(text: string): Planned[] {
  const closed = new Map<string, boolean>();
  let reach = 0;
  for (;;) {
    const plan = planStretches(text, reach, closed, { first: 0, rest: 0 });
    for (const stretch of plan) closed.set(stretch.source, readStretch(stretch.source).closed);
    if (planComplete(text, plan, closed)) return plan;
    reach = Math.max(reach, plan.at(-1)!.to + 1);
  }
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

  it('plans the first stretch alone, then adds one a reach at a time', () => {
    const text = 'a\n\n'.repeat(3_000);
    const first = planStretches(text, 0, new Map());
    expect(first).toHaveLength(1);
    expect(first[0].to).toBeGreaterThanOrEqual(4_000);
    const next = planStretches(text, first[0].to + 1, new Map([[first[0].source, true]]));
    expect(next.map((stretch) => stretch.from)).toEqual([0, first[0].to]);
    // A stretch known to run on past its cut takes in the text up to the next cut.
    const runsOn = planStretches(text, 0, new Map([[first[0].source, false]]));
    expect(runsOn).toHaveLength(1);
    expect(runsOn[0].to).toBeGreaterThan(first[0].to);
  });
});
