import { describe, expect, it } from 'vitest';
import type { Graph, GraphNode } from './graphTypes';
import { DEFAULT_PHYSICS } from './graphTypes';
import { fitTransform, forceStep, seedPosition } from './layout';

function node(x: number, y: number, changes: Partial<GraphNode> = {}): GraphNode {
  return { id: '', title: '', kind: 'note', group: '', degree: 0, x, y, vx: 0, vy: 0, fixed: false, ...changes };
}

function randomGraph(count: number, seed: number, spread = 900): Graph {
  let state = seed;
  const random = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const nodes = Array.from({ length: count }, () => node((random() - 0.5) * spread, (random() - 0.5) * spread));
  return { nodes, links: [], truncated: 0 };
}

describe('force step', () => {
  it('pushes coincident nodes apart along a fixed direction, without NaN', () => {
    const graph: Graph = { nodes: [node(5, 5), node(5, 5), node(5, 5)], links: [], truncated: 0 };
    forceStep(graph, 1, { ...DEFAULT_PHYSICS, center: 0 });
    for (const n of graph.nodes) expect(Number.isFinite(n.x) && Number.isFinite(n.y)).toBe(true);
    expect(new Set(graph.nodes.map((n) => `${n.x},${n.y}`)).size).toBe(3);
  });

  it('pushes nodes on one spot apart above the exact limit too, without NaN', () => {
    // Past the tree's depth they share one leaf, which pushes as one body.
    const graph = randomGraph(600, 5);
    for (const n of graph.nodes.slice(0, 300)) Object.assign(n, { x: 12, y: -7 });
    forceStep(graph, 1, { ...DEFAULT_PHYSICS, center: 0 });
    for (const n of graph.nodes) expect(Number.isFinite(n.x) && Number.isFinite(n.y)).toBe(true);
    expect(new Set(graph.nodes.slice(0, 300).map((n) => `${n.x},${n.y}`)).size).toBe(300);
  });

  it('leaves a fixed node in place while its linked neighbour moves', () => {
    const graph: Graph = {
      nodes: [node(0, 0, { fixed: true, degree: 1 }), node(300, 0, { degree: 1 })],
      links: [{ source: 0, target: 1 }],
      truncated: 0,
    };
    forceStep(graph, 1);
    expect([graph.nodes[0].x, graph.nodes[0].y]).toEqual([0, 0]);
    expect(graph.nodes[1].x).toBeLessThan(300);
  });

  it('puts invalid positions back on their seed and zeroes invalid velocities', () => {
    const graph: Graph = { nodes: [node(1, 1), node(Number.NaN, 3, { vx: Infinity }), node(2e6, 0)], links: [], truncated: 0 };
    forceStep(graph, 0);
    expect([graph.nodes[1].x, graph.nodes[1].y]).toEqual([seedPosition(1).x, seedPosition(1).y]);
    expect(graph.nodes[1].vx).toBe(0);
    expect([graph.nodes[2].x, graph.nodes[2].y]).toEqual([seedPosition(2).x, seedPosition(2).y]);
  });

  it('does nothing with repel and center at 0 and no links', () => {
    const graph = randomGraph(40, 3);
    const before = graph.nodes.map((n) => [n.x, n.y]);
    forceStep(graph, 1, { ...DEFAULT_PHYSICS, repel: 0, center: 0 });
    expect(graph.nodes.map((n) => [n.x, n.y])).toEqual(before);
  });

  // Within the 400-unit reach, so that only the far-cell approximation differs from the exact
  // sum; and in two clusters farther apart than that, which must not push each other.
  const twoClusters = () => {
    const graph = randomGraph(1000, 7, 250);
    for (const n of graph.nodes.slice(500)) n.x += 1500;
    return graph;
  };
  it.each([
    ['300 nodes', () => randomGraph(300, 7, 250)],
    ['1000 nodes', () => randomGraph(1000, 7, 250)],
    ['two clusters out of reach of each other', twoClusters],
  ])('approximates the exact repulsion with a quadtree: %s', (_name, makeGraph) => {
    const approx = makeGraph();
    const exact = makeGraph();
    // Weak enough that no node reaches the speed cap, which would hide differences.
    const physics = { ...DEFAULT_PHYSICS, center: 0, repel: 0.01 };
    forceStep(approx, 1, physics);
    forceStep(exact, 1, physics, { exact: true });
    let error = 0;
    let total = 0;
    approx.nodes.forEach((n, i) => {
      const e = exact.nodes[i];
      error += Math.hypot(n.vx - e.vx, n.vy - e.vy);
      total += Math.hypot(e.vx, e.vy);
    });
    expect(error / total).toBeLessThan(0.05);
  });
});

describe('fit transform', () => {
  it.each([
    ['one node: the largest scale, centred on it', [node(10, -20)], 800, 600, { k: 3, x: -30, y: 60 }],
    ['two nodes, offset: centred on their middle', [node(0, 10), node(200, 10)], 800, 600, { k: 3, x: -300, y: -30 }],
    ['a wide spread', [node(-1000, 0), node(1000, 0)], 880, 600, { k: 0.4, x: 0, y: 0 }],
    ['no finite position', [node(Number.NaN, 0)], 800, 600, null],
    ['no width', [node(0, 0)], 0, 600, null],
  ])('%s', (_name, nodes, width, height, expected) => {
    const fit = fitTransform(nodes, width, height);
    if (expected === null) expect(fit).toBeNull();
    else {
      expect(fit!.k).toBeCloseTo(expected.k, 9);
      expect(fit!.x + 0).toBeCloseTo(expected.x, 9);
      expect(fit!.y + 0).toBeCloseTo(expected.y, 9);
    }
  });
});
