import { describe, expect, it } from 'vitest';
import type { Note } from '../model/types';
import { buildGraph } from './graphModel';
import { DEFAULT_FILTERS, type Graph, type GraphFilters } from './graphTypes';

function note(id: string, title: string, body = '', folder = 'Notes', deletedAt: number | null = null): Note {
  return { id, editId: id, title, folder, body, favorite: false, createdAt: 1, updatedAt: 1, deletedAt };
}

const NOTES = [
  note('a', 'Alpha', 'See [[Beta]] and [[alpha]] and [[Plan]] #idea'),
  note('b', 'Beta', 'Back to [[Alpha]], then [[plan]] and [[Projects/Idea.md#Plan]] #idea', 'Work'),
  note('c', 'Idea', 'Heading link [[#Plan]] #idea'),
  note('e', '', 'nothing here'),
  note('f', 'Lonely'),
  note('t', 'Trashed', '[[Alpha]]', 'Notes', 5),
];

const links = (graph: Graph) => graph.links.map(({ source, target }) => `${graph.nodes[source].id}-${graph.nodes[target].id}`);
const ids = (graph: Graph) => graph.nodes.map((node) => node.id);
const degree = (graph: Graph, id: string) => graph.nodes.find((node) => node.id === id)?.degree;

describe('graph model', () => {
  const cases: [string, Partial<GraphFilters>, (graph: Graph) => void][] = [
    [
      'defaults: mutual links are one line, self links none, headings join by title, missing targets fold case',
      {},
      (graph) => {
        expect(ids(graph)).toEqual(['a', 'b', 'c', 'e', 'f', 'missing:plan', 'missing:#plan']);
        expect(links(graph)).toEqual(['a-b', 'a-missing:plan', 'b-missing:plan', 'b-c', 'c-missing:#plan']);
        const heading = graph.nodes.find((node) => node.id === 'missing:#plan');
        expect(heading).toMatchObject({ title: '#Plan', kind: 'missing', group: '' });
        expect(graph.nodes.find((node) => node.id === 'missing:plan')?.title).toBe('Plan');
        expect(graph.nodes[3].title).toBe('Untitled');
        expect(graph.truncated).toBe(0);
      },
    ],
    [
      'tags are one node per tag with a line from each note',
      { tags: true, missing: false },
      (graph) => {
        expect(graph.nodes.find((node) => node.id === 'tag:idea')).toMatchObject({ title: '#idea', kind: 'tag', degree: 3 });
        expect(ids(graph)).not.toContain('missing:plan');
      },
    ],
    [
      'focus at depth 1 keeps the note and its neighbours',
      { focus: { id: 'c', depth: 1 } },
      (graph) => expect(ids(graph)).toEqual(['b', 'c', 'missing:#plan']),
    ],
    [
      'focus at depth 2 walks through missing nodes too',
      { focus: { id: 'c', depth: 2 } },
      (graph) => expect(ids(graph)).toEqual(['a', 'b', 'c', 'missing:plan', 'missing:#plan']),
    ],
    [
      'a query drops other notes but keeps tag and missing nodes next to a kept note',
      { query: '  BET ', tags: true },
      (graph) => {
        expect(ids(graph)).toEqual(['b', 'missing:plan', 'tag:idea']);
        expect(degree(graph, 'tag:idea')).toBe(1);
      },
    ],
    ['a folder keeps only its notes', { folder: 'Work' }, (graph) => expect(ids(graph)).toEqual(['b', 'missing:plan'])],
    [
      'orphans off drops unlinked notes but keeps an unlinked focus',
      { orphans: false, focus: { id: 'f', depth: 2 } },
      (graph) => expect(ids(graph)).toEqual(['f']),
    ],
    [
      'orphans off without focus',
      { orphans: false },
      (graph) => expect(ids(graph)).toEqual(['a', 'b', 'c', 'missing:plan', 'missing:#plan']),
    ],
  ];
  it.each(cases)('%s', (_name, filters, check) => {
    check(buildGraph(NOTES, { ...DEFAULT_FILTERS, ...filters }));
  });

  it('keeps valid previous positions and seeds the rest on the spiral', () => {
    const previous = new Map([
      ['b', { x: 12, y: -4 }],
      ['c', { x: Number.NaN, y: 0 }],
      ['e', { x: 2_000_000, y: 0 }],
    ]);
    const graph = buildGraph(NOTES, DEFAULT_FILTERS, previous);
    const at = (i: number) => [graph.nodes[i].x, graph.nodes[i].y];
    expect(at(0)[0]).toBeCloseTo(7.0711, 4);
    expect(at(0)[1]).toBe(0);
    expect(at(1)).toEqual([12, -4]);
    const golden = 2 * Math.PI * (3 - Math.sqrt(5));
    expect(at(2)[0]).toBeCloseTo(10 * Math.sqrt(2.5) * Math.cos(golden), 9);
    expect(at(2)[1]).toBeCloseTo(10 * Math.sqrt(2.5) * Math.sin(golden), 9);
    expect(at(3)[0]).toBeCloseTo(10 * Math.sqrt(3.5) * Math.cos(1.5 * golden), 9);
  });
});
