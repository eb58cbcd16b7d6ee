// The graph's vocabulary, shared by the model, the layout (on the page and in the worker)
// and the view. Nothing here may import from the page: the worker compiles it too.

import type { GraphPhysics } from '../model/types';

export type { GraphPhysics };

export const DEFAULT_PHYSICS: Readonly<GraphPhysics> = { center: 1, repel: 1, link: 1, distance: 70 };

export type NodeKind = 'note' | 'tag' | 'missing';

export interface GraphNode {
  /** A note's id, "tag:" + tag, or "missing:" + the lower-cased target. */
  id: string;
  title: string;
  kind: NodeKind;
  /** The note's folder; empty for tags and unwritten links. */
  group: string;
  degree: number;
  x: number;
  y: number;
  vx: number;
  vy: number;
  /** Held in place by a drag. */
  fixed: boolean;
}

export interface GraphLink {
  source: number;
  target: number;
}

export interface Graph {
  nodes: GraphNode[];
  links: GraphLink[];
  /** Notes left out of the picture; the model keeps every note, so this stays 0. */
  truncated: number;
}

export interface GraphFocus {
  id: string;
  depth: number;
}

export interface GraphFilters {
  tags: boolean;
  missing: boolean;
  orphans: boolean;
  folder: string | null;
  query: string;
  focus: GraphFocus | null;
}

export const DEFAULT_FILTERS: Readonly<GraphFilters> = {
  tags: false,
  missing: true,
  orphans: true,
  folder: null,
  query: '',
  focus: null,
};

/** What crosses to the worker: plain typed arrays that can be transferred. */
export interface PackedGraph {
  /** x and y of each node, in node order. */
  positions: Float32Array;
  degrees: Uint32Array;
  /** Source and target index of each link. */
  links: Uint32Array;
}

export interface PinPoint {
  index: number;
  x: number;
  y: number;
}

export interface StepMessage {
  type: 'step';
  alpha: number;
  physics: GraphPhysics;
  pin: PinPoint | null;
  release: PinPoint | null;
  positions: Float32Array;
}

export interface InitMessage {
  type: 'init';
  data: PackedGraph;
}

export interface StepAnswer {
  positions: Float32Array;
  pinned: number | null;
}
