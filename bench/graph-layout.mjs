#!/usr/bin/env node
// Graph layout benchmark: the time of one force step, the quadtree approximation against
// the exact all-pairs sum at 1,000 nodes (target: at most a third), and how the step time
// grows from 1,000 to 10,000 nodes (target: at most 15 times). Bundles the page's pure
// layout module with the front end's own bundler and runs it in Node. Prints figures only.
// The main thread's busy time per frame in the page while a 10,000-note graph settles is
// measured by bench/graph-frames.mjs.
//
//   node bench/graph-layout.mjs [--steps N]

import { importNotesModule } from './notesModule.mjs';

const stepsArg = process.argv.indexOf('--steps');
const STEPS = stepsArg > 0 ? Math.max(5, Number(process.argv[stepsArg + 1]) || 60) : 60;

const layout = await importNotesModule('src/graph/layout.ts');

/**
 * A seeded graph with about 1.5 links per node, on its spiral seeds or after `settle` steps
 * (a settled large graph is denser: more nodes lie within the 400-unit reach of each).
 */
function makeGraph(count, settle) {
  let state = 12345;
  const random = () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
  const nodes = Array.from({ length: count }, (_, i) => ({
    id: String(i),
    title: '',
    kind: 'note',
    group: '',
    degree: 0,
    ...layout.seedPosition(i),
    vx: 0,
    vy: 0,
    fixed: false,
  }));
  const links = [];
  for (let i = 1; i < count; i++) {
    links.push({ source: i, target: Math.floor(random() * i) });
    if (random() < 0.5) links.push({ source: i, target: Math.floor(random() * count) });
  }
  for (const { source, target } of links) {
    nodes[source].degree++;
    nodes[target].degree++;
  }
  const graph = { nodes, links, truncated: 0 };
  for (let i = 0; i < settle; i++) layout.forceStep(graph, 0.98 ** i);
  return graph;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Median milliseconds of one step, on a copy so that every run starts from the same graph. */
function stepTime(graph, options, steps = STEPS) {
  const copy = { ...graph, nodes: graph.nodes.map((node) => ({ ...node })) };
  const times = [];
  for (let i = 0; i < steps; i++) {
    const start = performance.now();
    layout.forceStep(copy, 0.5, undefined, options);
    times.push(performance.now() - start);
  }
  return median(times);
}

function reachCount(graph) {
  let within = 0;
  const samples = 100;
  for (let s = 0; s < samples; s++) {
    const a = graph.nodes[Math.floor((s * graph.nodes.length) / samples)];
    for (const b of graph.nodes) if ((a.x - b.x) ** 2 + (a.y - b.y) ** 2 <= 160_000) within++;
  }
  return Math.round(within / samples);
}

for (const [label, settle] of [
  ['on the spiral seeds', 0],
  ['after 100 settling steps', 100],
]) {
  console.log(`\nGraphs ${label}:`);
  const rows = [];
  const times = new Map();
  for (const count of [256, 257, 1000, 4000, 10000]) {
    const graph = makeGraph(count, settle);
    const ms = stepTime(graph, {});
    times.set(count, ms);
    rows.push({
      nodes: count,
      'ms per step': ms.toFixed(3),
      repulsion: count > layout.EXACT_LIMIT ? 'quadtree' : 'exact',
      'nodes within reach': reachCount(graph),
    });
  }
  console.table(rows);
  const exact = stepTime(makeGraph(1000, settle), { exact: true });
  const approx = times.get(1000);
  const ratio = approx / exact;
  const growth = times.get(10000) / times.get(1000);
  console.log(
    `1,000 nodes: quadtree ${approx.toFixed(3)} ms, exact ${exact.toFixed(3)} ms, ratio ${ratio.toFixed(3)} (target <= 0.333: ${ratio <= 1 / 3 ? 'met' : 'missed'})`,
  );
  console.log(`10,000 / 1,000 nodes: ${growth.toFixed(2)}x (target <= 15: ${growth <= 15 ? 'met' : 'missed'})`);
  console.log(`10,000 nodes: ${times.get(10000).toFixed(2)} ms per step against a 16.7 ms step period`);
}
