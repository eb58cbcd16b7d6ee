// The graph's look: colours, where nodes land on screen, the labels as pooled text elements
// laid over the canvas, and hit testing.

import type { Theme } from '../model/types';
import type { PaintFrame } from './graphPaint';
import type { Graph } from './graphTypes';

export const PALETTES: Record<Theme, { folders: string[]; tag: string; missing: string; line: string }> = {
  dark: {
    folders: ['#6f9cc4', '#c2ddf5', '#4d7ea8', '#e9ebf2', '#94b8d5', '#8a97a8', '#2f6b9e', '#b6c5d3'],
    tag: '#e9ebf2',
    missing: '#5c6470',
    line: '#7d8796',
  },
  light: {
    folders: ['#4d7ea8', '#1f4f7a', '#6f9cc4', '#272932', '#3f6e96', '#6b7686', '#94b8d5', '#4a5565'],
    tag: '#272932',
    missing: '#a8afb9',
    line: '#8a929d',
  },
};

export function nodeColours(graph: Graph, folders: readonly string[], theme: Theme): string[] {
  const palette = PALETTES[theme];
  return graph.nodes.map((node) => {
    if (node.kind === 'tag') return palette.tag;
    if (node.kind === 'missing') return palette.missing;
    const index = folders.indexOf(node.group);
    return palette.folders[index < 0 ? 0 : index % 8];
  });
}

export interface ViewTransform {
  k: number;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Scene {
  graph: Graph;
  radii: Float32Array;
  /** Screen x, y and drawn radius of each node, rebuilt with the model. */
  screen: Float32Array;
  colours: string[];
  neighbours: Set<number>[];
  theme: Theme;
  background: string;
  accent: string;
  ratio: number;
  selected: number;
  active: number | null;
}

export function labelText(title: string): string {
  return title.length > 40 ? `${title.slice(0, 39)}…` : title;
}

/** Each node's screen position and drawn radius for the view, into `scene.screen`. */
export function project(scene: Scene, view: ViewTransform): void {
  const { graph, screen, radii } = scene;
  const scale = Math.sqrt(view.k);
  const { nodes } = graph;
  const cx = view.width / 2 + view.x;
  const cy = view.height / 2 + view.y;
  for (let i = 0; i < nodes.length; i++) {
    screen[3 * i] = cx + nodes[i].x * view.k;
    screen[3 * i + 1] = cy + nodes[i].y * view.k;
    screen[3 * i + 2] = Math.max(1.6, radii[i] * scale);
  }
}

function offscreen(x: number, y: number, margin: number, frame: PaintFrame): boolean {
  return x < -margin || y < -margin || x > frame.width + margin || y > frame.height + margin;
}

/** Places the labels of the nodes that earn one in a painted frame, reusing the layer's elements. */
export function placeLabels(layer: HTMLElement, scene: Scene, view: PaintFrame): void {
  const { graph, neighbours } = scene;
  const { screen } = view;
  const active = view.active < 0 ? null : view.active;
  const count = graph.nodes.length;
  const small = count <= 40;
  const budget = small ? 40 : Math.min(160, Math.max(12, Math.floor((view.width * view.height) / 7000)));
  const forced = new Set<number>();
  if (active !== null) forced.add(active);
  if (view.selected >= 0) forced.add(view.selected);
  const candidates: number[] = [...forced];
  if (active !== null) candidates.push(...neighbours[active]);
  else for (let i = 0; i < count; i++) candidates.push(i);

  const taken = new Set<string>();
  const done = new Set<number>();
  let used = 0;
  for (const i of candidates) {
    if (used >= budget) break;
    if (done.has(i)) continue;
    done.add(i);
    const x = screen[3 * i];
    const y = screen[3 * i + 1] + screen[3 * i + 2] + 4;
    if (offscreen(screen[3 * i], screen[3 * i + 1], 20, view)) continue;
    const isForced = forced.has(i);
    const isNeighbour = active !== null && neighbours[active].has(i);
    if (!isForced && !isNeighbour) {
      const earns = active === null && (small || view.k > 1.6 || (view.k > 1 && graph.nodes[i].degree >= 8));
      if (!earns) continue;
    }
    if (!small && !isForced) {
      const cell = `${Math.floor(x / 90)},${Math.floor(y / 24)}`;
      if (taken.has(cell)) continue;
      taken.add(cell);
    }
    let element = layer.children[used] as HTMLElement | undefined;
    if (!element) {
      element = document.createElement('span');
      layer.appendChild(element);
    }
    const text = labelText(graph.nodes[i].title);
    if (element.textContent !== text) element.textContent = text;
    element.style.display = '';
    element.style.transform = `translate(${x}px, ${y}px) translateX(-50%)`;
    element.style.opacity = active === null || i === active || isNeighbour ? '0.92' : '0.3';
    used++;
  }
  for (let i = used; i < layer.children.length; i++) (layer.children[i] as HTMLElement).style.display = 'none';
}

/** The node nearest to a screen point within its reach, or null. */
export function hitNode(scene: Scene, px: number, py: number, k: number): number | null {
  let best: number | null = null;
  let bestDistance = Infinity;
  const scale = Math.sqrt(k);
  for (let i = 0; i < scene.graph.nodes.length; i++) {
    const distance = Math.hypot(scene.screen[3 * i] - px, scene.screen[3 * i + 1] - py);
    if (distance <= Math.max(scene.radii[i] * scale, 6) + 3 && distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}
