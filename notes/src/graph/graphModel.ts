// Which points and lines the graph shows for a set of notes and the user's filters: notes
// joined by their wiki links, optionally tags and unwritten link targets as points too.

import { linkTitle, noteLinks, noteTags } from '../model/noteText';
import type { Note } from '../model/types';
import type { Graph, GraphFilters, GraphLink, GraphNode, NodeKind } from './graphTypes';
import { isValidPosition, seedPosition } from './layout';

export type PositionMap = ReadonlyMap<string, { x: number; y: number }>;

interface Point {
  id: string;
  title: string;
  kind: NodeKind;
  group: string;
}

/** Drawn and hit-tested size of a node. */
export function nodeRadius(node: Pick<GraphNode, 'kind' | 'degree'>): number {
  return node.kind === 'note' ? Math.min(18, 3.5 + Math.sqrt(node.degree) * 1.8) : 3;
}

export function buildGraph(notes: readonly Note[], filters: GraphFilters, previous: PositionMap = new Map()): Graph {
  const live = notes.filter((note) => note.deletedAt === null);
  const byTitle = new Map<string, Note>();
  for (const note of live) {
    const key = note.title.toLocaleLowerCase();
    if (!byTitle.has(key)) byTitle.set(key, note);
  }

  const points = new Map<string, Point>();
  for (const note of live) {
    points.set(note.id, { id: note.id, title: note.title || 'Untitled', kind: 'note', group: note.folder });
  }
  const lines: [string, string][] = [];
  const lineKeys = new Set<string>();
  const neighbours = new Map<string, string[]>();
  const addLine = (a: string, b: string) => {
    if (a === b) return;
    const key = a < b ? `${a}\n${b}` : `${b}\n${a}`;
    if (lineKeys.has(key)) return;
    lineKeys.add(key);
    lines.push([a, b]);
    for (const [from, to] of [
      [a, b],
      [b, a],
    ]) {
      const list = neighbours.get(from);
      if (list) list.push(to);
      else neighbours.set(from, [to]);
    }
  };
  const extra: Point[] = [];
  const addPoint = (point: Point) => {
    if (!points.has(point.id)) {
      points.set(point.id, point);
      extra.push(point);
    }
  };

  for (const note of live) {
    for (const target of noteLinks(note.body)) {
      const title = linkTitle(target);
      const linked = byTitle.get(target.toLocaleLowerCase()) ?? (title ? byTitle.get(title.toLocaleLowerCase()) : undefined);
      if (linked) {
        addLine(note.id, linked.id);
      } else if (filters.missing) {
        const label = title || target;
        const id = `missing:${label.toLocaleLowerCase()}`;
        addPoint({ id, title: label, kind: 'missing', group: '' });
        addLine(note.id, id);
      }
    }
    if (filters.tags) {
      for (const tag of noteTags(note.body)) {
        const id = `tag:${tag}`;
        addPoint({ id, title: `#${tag}`, kind: 'tag', group: '' });
        addLine(note.id, id);
      }
    }
  }

  const focus = filters.focus && points.has(filters.focus.id) ? filters.focus : null;
  const reach = focus ? walk(focus.id, focus.depth, neighbours) : null;
  const inReach = (id: string) => reach === null || reach.has(id);

  const query = filters.query.trim().toLocaleLowerCase();
  const kept = new Set<string>();
  for (const note of live) {
    const point = points.get(note.id)!;
    if (!inReach(note.id)) continue;
    if (filters.folder !== null && point.group !== filters.folder) continue;
    if (query && !point.title.toLocaleLowerCase().includes(query)) continue;
    kept.add(note.id);
  }
  for (const point of extra) {
    if (inReach(point.id) && (neighbours.get(point.id) ?? []).some((id) => kept.has(id) && points.get(id)!.kind === 'note')) {
      kept.add(point.id);
    }
  }

  let shown = kept;
  if (!filters.orphans) {
    shown = new Set([...kept].filter((id) => id === focus?.id || (neighbours.get(id) ?? []).some((other) => kept.has(other))));
  }

  const nodes: GraphNode[] = [];
  const index = new Map<string, number>();
  for (const id of shown) {
    const point = points.get(id)!;
    index.set(id, nodes.length);
    nodes.push({ ...point, degree: 0, x: 0, y: 0, vx: 0, vy: 0, fixed: false });
  }
  const links: GraphLink[] = [];
  for (const [a, b] of lines) {
    const source = index.get(a);
    const target = index.get(b);
    if (source === undefined || target === undefined) continue;
    links.push({ source, target });
    nodes[source].degree++;
    nodes[target].degree++;
  }
  nodes.forEach((node, i) => {
    const old = previous.get(node.id);
    const place = old && isValidPosition(old.x, old.y) ? old : seedPosition(i);
    node.x = place.x;
    node.y = place.y;
  });
  return { nodes, links, truncated: 0 };
}

/** The ids within `depth` steps of `start` along the lines. */
function walk(start: string, depth: number, neighbours: ReadonlyMap<string, string[]>): Set<string> {
  const seen = new Set([start]);
  let frontier = [start];
  for (let step = 0; step < depth && frontier.length > 0; step++) {
    const next: string[] = [];
    for (const id of frontier) {
      for (const other of neighbours.get(id) ?? []) {
        if (!seen.has(other)) {
          seen.add(other);
          next.push(other);
        }
      }
    }
    frontier = next;
  }
  return seen;
}
