// Approximate repulsion for large graphs: a quadtree over the nodes, where a cell far enough
// away (side / distance below 0.9) pushes as one body at its mean position.

import type { GraphNode } from './graphTypes';

export const REACH = 400;
const REACH2 = REACH * REACH;
const LEAF_SIZE = 4;
const MIN_SIDE = 0.001;
const MAX_DEPTH = 32;
const THETA2 = 0.81;
const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));

/**
 * Cells in flat arrays. Each cell covers a contiguous run [start, end) of `order`, so
 * "does this cell hold node i" is a range test on the node's rank.
 */
class Tree {
  x0: number[] = [];
  y0: number[] = [];
  side: number[] = [];
  mx: number[] = [];
  my: number[] = [];
  start: number[] = [];
  end: number[] = [];
  /** Index of the first child in `kids`, or -1 for a leaf. */
  firstKid: number[] = [];
  kidCount: number[] = [];
  kids: number[] = [];
  order: Int32Array;
  rank: Int32Array;

  constructor(
    private readonly xs: Float64Array,
    private readonly ys: Float64Array,
  ) {
    const n = xs.length;
    this.order = new Int32Array(n);
    this.rank = new Int32Array(n);
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < n; i++) {
      this.order[i] = i;
      const x = xs[i];
      const y = ys[i];
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    const scratch = new Int32Array(n);
    this.build(minX, minY, Math.max(maxX - minX, maxY - minY, 1), 0, n, 0, scratch);
    for (let r = 0; r < n; r++) this.rank[this.order[r]] = r;
  }

  private build(x0: number, y0: number, side: number, start: number, end: number, depth: number, scratch: Int32Array): number {
    const cell = this.x0.length;
    let sx = 0;
    let sy = 0;
    for (let r = start; r < end; r++) {
      sx += this.xs[this.order[r]];
      sy += this.ys[this.order[r]];
    }
    const count = end - start;
    this.x0.push(x0);
    this.y0.push(y0);
    this.side.push(side);
    this.mx.push(sx / count);
    this.my.push(sy / count);
    this.start.push(start);
    this.end.push(end);
    this.firstKid.push(-1);
    this.kidCount.push(0);
    if (count <= LEAF_SIZE || side < MIN_SIDE || depth >= MAX_DEPTH) return cell;

    // Partition the run into the four quadrants: top-left, top-right, bottom-left, bottom-right.
    const half = side / 2;
    const midX = x0 + half;
    const midY = y0 + half;
    const bounds = [start, start, start, start, start];
    const quadrant = (index: number) => (this.xs[index] >= midX ? 1 : 0) + (this.ys[index] >= midY ? 2 : 0);
    const counts = [0, 0, 0, 0];
    for (let r = start; r < end; r++) counts[quadrant(this.order[r])]++;
    for (let q = 0; q < 4; q++) bounds[q + 1] = bounds[q] + counts[q];
    const fill = bounds.slice(0, 4);
    for (let r = start; r < end; r++) {
      const index = this.order[r];
      scratch[fill[quadrant(index)]++] = index;
    }
    for (let r = start; r < end; r++) this.order[r] = scratch[r];

    const children: number[] = [];
    for (let q = 0; q < 4; q++) {
      if (bounds[q + 1] === bounds[q]) continue;
      const cx = q & 1 ? midX : x0;
      const cy = q & 2 ? midY : y0;
      children.push(this.build(cx, cy, half, bounds[q], bounds[q + 1], depth + 1, scratch));
    }
    this.firstKid[cell] = this.kids.length;
    this.kidCount[cell] = children.length;
    this.kids.push(...children);
    return cell;
  }
}

/**
 * Adds the approximate repulsion of strength `s` (negative pushes apart) to every node's velocity.
 *
 * The tree is walked once per leaf rather than once per node: a cell far enough from the
 * whole leaf pushes each of its nodes as one body, a cell out of reach of the whole leaf is
 * passed over, and the leaf's nodes then add up what the walk listed, reading positions in
 * tree order. On a large settled graph, where many nodes are within reach of each, this
 * keeps the walks' share of a step from growing with the density.
 */
export function repelApprox(nodes: readonly GraphNode[], s: number): void {
  const n = nodes.length;
  if (n === 0) return;
  const xs = new Float64Array(n);
  const ys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    xs[i] = nodes[i].x;
    ys[i] = nodes[i].y;
  }
  const tree = new Tree(xs, ys);
  const { order, rank } = tree;
  // Positions and forces by rank (tree order): a leaf's nodes and a near cell's are contiguous.
  const px = new Float64Array(n);
  const py = new Float64Array(n);
  for (let r = 0; r < n; r++) {
    px[r] = xs[order[r]];
    py[r] = ys[order[r]];
  }
  const fx = new Float64Array(n);
  const fy = new Float64Array(n);
  const stack: number[] = [];
  const bodies: number[] = [];
  const near: number[] = [];

  for (let leaf = 0; leaf < tree.x0.length; leaf++) {
    if (tree.firstKid[leaf] >= 0) continue;
    const start = tree.start[leaf];
    const end = tree.end[leaf];
    // The leaf's nodes' bounding box.
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let r = start; r < end; r++) {
      if (px[r] < minX) minX = px[r];
      if (px[r] > maxX) maxX = px[r];
      if (py[r] < minY) minY = py[r];
      if (py[r] > maxY) maxY = py[r];
    }
    bodies.length = 0;
    near.length = 0;
    stack.push(0);
    while (stack.length > 0) {
      const cell = stack.pop()!;
      const cellStart = tree.start[cell];
      const cellEnd = tree.end[cell];
      const first = tree.firstKid[cell];
      if (cellStart <= start && end <= cellEnd) {
        // The leaf itself or a cell holding it: opened, since it holds the leaf's nodes. A leaf
        // of more nodes than a leaf takes (nodes on one spot) pushes as one body even so.
        if (first >= 0) for (let k = 0; k < tree.kidCount[cell]; k++) stack.push(tree.kids[first + k]);
        else if (cellEnd - cellStart > LEAF_SIZE) bodies.push(cell);
        else near.push(cell);
        continue;
      }
      const x0 = tree.x0[cell];
      const y0 = tree.y0[cell];
      const side = tree.side[cell];
      // Out of reach of every point of the leaf's box.
      const gx = Math.max(x0 - maxX, 0, minX - (x0 + side));
      const gy = Math.max(y0 - maxY, 0, minY - (y0 + side));
      if (gx * gx + gy * gy > REACH2) continue;
      // Far enough from every point of the leaf's box to push as one body.
      const mx = tree.mx[cell];
      const my = tree.my[cell];
      const bx = Math.max(minX - mx, 0, mx - maxX);
      const by = Math.max(minY - my, 0, my - maxY);
      if (side * side < THETA2 * (bx * bx + by * by) || (first < 0 && cellEnd - cellStart > LEAF_SIZE)) {
        bodies.push(cell);
      } else if (first < 0) {
        near.push(cell);
      } else {
        for (let k = 0; k < tree.kidCount[cell]; k++) stack.push(tree.kids[first + k]);
      }
    }

    for (let r = start; r < end; r++) {
      const i = order[r];
      const x = px[r];
      const y = py[r];
      let ax = 0;
      let ay = 0;
      for (let b = 0; b < bodies.length; b++) {
        const cell = bodies[b];
        let dx = tree.mx[cell] - x;
        let dy = tree.my[cell] - y;
        let d2 = dx * dx + dy * dy;
        if (d2 > REACH2) continue;
        if (d2 < 1) {
          dx = Math.cos(i * GOLDEN_ANGLE);
          dy = Math.sin(i * GOLDEN_ANGLE);
          d2 = 1;
        }
        const cellStart = tree.start[cell];
        const cellEnd = tree.end[cell];
        const mass = cellEnd - cellStart - (r >= cellStart && r < cellEnd ? 1 : 0);
        const f = (s * mass) / d2;
        ax += dx * f;
        ay += dy * f;
      }
      for (let c = 0; c < near.length; c++) {
        const cell = near[c];
        const cellEnd = tree.end[cell];
        for (let q = tree.start[cell]; q < cellEnd; q++) {
          if (q === r) continue;
          let dx = px[q] - x;
          let dy = py[q] - y;
          let d2 = dx * dx + dy * dy;
          if (d2 > REACH2) continue;
          if (d2 < 1) {
            const sign = order[q] > i ? 1 : -1;
            dx = 0.5 * sign;
            dy = 0.5 * sign;
            d2 = 0.5;
          }
          const f = s / d2;
          ax += dx * f;
          ay += dy * f;
        }
      }
      fx[r] = ax;
      fy[r] = ay;
    }
  }
  // In the nodes' own order: their objects are read once each, front to back.
  for (let i = 0; i < n; i++) {
    const node = nodes[i];
    node.vx += fx[rank[i]];
    node.vy += fy[rank[i]];
  }
}
