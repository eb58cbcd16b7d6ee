// The simulation that the layout driver steps: a graph rebuilt from its packed form, run
// either on the page's thread or in the graph worker.

import type { Graph, PackedGraph, StepAnswer, StepMessage } from './graphTypes';
import { forceStep } from './layout';

export class Simulation {
  readonly graph: Graph;
  /** The node fixed by the previous step, let go at the start of the next one. */
  private pinned: number | null = null;

  constructor(data: PackedGraph) {
    const nodes = Array.from(data.degrees, (degree, i) => ({
      id: '',
      title: '',
      kind: 'note' as const,
      group: '',
      degree,
      x: data.positions[2 * i],
      y: data.positions[2 * i + 1],
      vx: 0,
      vy: 0,
      fixed: false,
    }));
    const links = [];
    for (let i = 0; i + 1 < data.links.length; i += 2) links.push({ source: data.links[i], target: data.links[i + 1] });
    this.graph = { nodes, links, truncated: 0 };
  }

  step(message: StepMessage): StepAnswer {
    const { nodes } = this.graph;
    if (this.pinned !== null) nodes[this.pinned].fixed = false;
    for (const point of [message.release, message.pin]) {
      const node = point ? nodes[point.index] : undefined;
      if (!point || !node) continue;
      node.x = point.x;
      node.y = point.y;
      node.vx = 0;
      node.vy = 0;
      node.fixed = point === message.pin;
    }
    this.pinned = message.pin && nodes[message.pin.index] ? message.pin.index : null;
    forceStep(this.graph, message.alpha, message.physics);
    const { positions } = message;
    nodes.forEach((node, i) => {
      positions[2 * i] = node.x;
      positions[2 * i + 1] = node.y;
    });
    return { positions, pinned: this.pinned };
  }
}
