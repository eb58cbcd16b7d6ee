// The force layout: seed positions, one step of the simulation, the fit transform and the
// packed form that travels to the worker. Pure: compiled into both the page and the worker.

import { DEFAULT_PHYSICS, type Graph, type GraphNode, type GraphPhysics, type PackedGraph } from './graphTypes';
import { REACH, repelApprox } from './quadtree';

const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));
const MAX_COORD = 1_000_000;
const REACH2 = REACH * REACH;
/** Up to this many nodes the repulsion is summed over every pair. */
export const EXACT_LIMIT = 256;
const REPEL = 140;
const CENTER = 0.015;
const DAMPING = 0.72;
const MAX_SPEED = 40;

/** Node i's place on a sunflower spiral around the origin. */
export function seedPosition(index: number): { x: number; y: number } {
  const radius = 10 * Math.sqrt(index + 0.5);
  const angle = index * GOLDEN_ANGLE;
  return { x: radius * Math.cos(angle), y: radius * Math.sin(angle) };
}

export function isValidPosition(x: number, y: number): boolean {
  return Number.isFinite(x) && Number.isFinite(y) && Math.abs(x) <= MAX_COORD && Math.abs(y) <= MAX_COORD;
}

function repelExact(nodes: readonly GraphNode[], s: number): void {
  for (let i = 0; i < nodes.length; i++) {
    const a = nodes[i];
    for (let j = i + 1; j < nodes.length; j++) {
      const b = nodes[j];
      let dx = b.x - a.x;
      let dy = b.y - a.y;
      let d2 = dx * dx + dy * dy;
      if (d2 > REACH2) continue;
      if (d2 < 1) {
        dx = (j - i) % 2 === 1 ? 0.5 : -0.5;
        dy = 0.5;
        d2 = 0.5;
      }
      const f = s / d2;
      a.vx += dx * f;
      a.vy += dy * f;
      b.vx -= dx * f;
      b.vy -= dy * f;
    }
  }
}

export interface StepOptions {
  /** Sum repulsion over every pair whatever the size (a reference for the approximation). */
  exact?: boolean;
}

/** Moves the graph's nodes in place by one step of the simulation at temperature `alpha`. */
export function forceStep(graph: Graph, alpha: number, physics: GraphPhysics = DEFAULT_PHYSICS, options: StepOptions = {}): void {
  const heat = Number.isFinite(alpha) ? Math.min(1, Math.max(0, alpha)) : 0;
  const { nodes, links } = graph;
  for (let i = 0; i < nodes.length; i++) {
    const node = nodes[i];
    if (!isValidPosition(node.x, node.y)) {
      const seed = seedPosition(i);
      node.x = seed.x;
      node.y = seed.y;
    }
    if (!Number.isFinite(node.vx)) node.vx = 0;
    if (!Number.isFinite(node.vy)) node.vy = 0;
  }

  const s = -REPEL * heat * physics.repel;
  if (s !== 0) {
    if (nodes.length <= EXACT_LIMIT || options.exact) repelExact(nodes, s);
    else repelApprox(nodes, s);
  }

  for (const link of links) {
    const a = nodes[link.source];
    const b = nodes[link.target];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const distance = Math.sqrt(dx * dx + dy * dy) || 1;
    const weight = 0.5 / Math.max(1, Math.min(a.degree, b.degree));
    const u = ((distance - physics.distance) / distance) * heat * weight * physics.link;
    const share = a.fixed ? 1 : b.fixed ? 0 : a.degree / Math.max(1, a.degree + b.degree);
    a.vx += dx * u * (1 - share);
    a.vy += dy * u * (1 - share);
    b.vx -= dx * u * share;
    b.vy -= dy * u * share;
  }

  const pull = CENTER * heat * physics.center;
  for (const node of nodes) {
    node.vx -= node.x * pull;
    node.vy -= node.y * pull;
    if (node.fixed) {
      node.vx = 0;
      node.vy = 0;
      continue;
    }
    node.vx *= DAMPING;
    node.vy *= DAMPING;
    const speed = Math.sqrt(node.vx * node.vx + node.vy * node.vy);
    if (speed > MAX_SPEED) {
      node.vx *= MAX_SPEED / speed;
      node.vy *= MAX_SPEED / speed;
    }
    node.x += node.vx;
    node.y += node.vy;
  }
}

export interface FitTransform {
  k: number;
  x: number;
  y: number;
}

/** The scale and offset that fit every placed node into a width × height canvas, or null. */
export function fitTransform(nodes: readonly { x: number; y: number }[], width: number, height: number): FitTransform | null {
  if (!(Number.isFinite(width) && width > 0 && Number.isFinite(height) && height > 0)) return null;
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const { x, y } of nodes) {
    if (!Number.isFinite(x) || !Number.isFinite(y)) continue;
    minX = Math.min(minX, x);
    maxX = Math.max(maxX, x);
    minY = Math.min(minY, y);
    maxY = Math.max(maxY, y);
  }
  if (minX === Infinity) return null;
  const cx = (minX + maxX) / 2;
  const cy = (minY + maxY) / 2;
  const halfWidth = Math.max(0.5, maxX - cx, cx - minX);
  const halfHeight = Math.max(0.5, maxY - cy, cy - minY);
  const margin = Math.min(80, 0.2 * width, 0.2 * height);
  const k = Math.min(3, (width - margin) / halfWidth / 2, (height - margin) / halfHeight / 2);
  if (!Number.isFinite(k) || k <= 0) return null;
  return { k, x: -cx * k, y: -cy * k };
}

export function packGraph(graph: Graph): PackedGraph {
  const { nodes, links } = graph;
  const positions = new Float32Array(nodes.length * 2);
  const degrees = new Uint32Array(nodes.length);
  nodes.forEach((node, i) => {
    positions[2 * i] = node.x;
    positions[2 * i + 1] = node.y;
    degrees[i] = node.degree;
  });
  const packedLinks = new Uint32Array(links.length * 2);
  links.forEach((link, i) => {
    packedLinks[2 * i] = link.source;
    packedLinks[2 * i + 1] = link.target;
  });
  return { positions, degrees, links: packedLinks };
}
