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

/** Adds the approximate repulsion of strength `s` (negative pushes apart) to every node's velocity. */
export function repelApprox(nodes: readonly GraphNode[], s: number): void {
  if (nodes.length === 0) return;
  const xs = Float64Array.from(nodes, (node) => node.x);
  const ys = Float64Array.from(nodes, (node) => node.y);
  const tree = new Tree(xs, ys);
  const stack: number[] = [];
  for (let i = 0; i < nodes.length; i++) {
    const px = xs[i];
    const py = ys[i];
    const rank = tree.rank[i];
    let fx = 0;
    let fy = 0;
    stack.push(0);
    while (stack.length > 0) {
      const cell = stack.pop()!;
      const x0 = tree.x0[cell];
      const y0 = tree.y0[cell];
      const side = tree.side[cell];
      const bx = Math.max(x0 - px, 0, px - (x0 + side));
      const by = Math.max(y0 - py, 0, py - (y0 + side));
      if (bx * bx + by * by > REACH2) continue;

      const start = tree.start[cell];
      const end = tree.end[cell];
      const holds = rank >= start && rank < end;
      const leaf = tree.firstKid[cell] < 0;
      let dx = tree.mx[cell] - px;
      let dy = tree.my[cell] - py;
      let d2 = dx * dx + dy * dy;
      if ((!holds && side * side < THETA2 * d2) || (leaf && end - start > LEAF_SIZE)) {
        const mass = end - start - (holds ? 1 : 0);
        if (mass === 0 || d2 > REACH2) continue;
        if (d2 < 1) {
          dx = Math.cos(i * GOLDEN_ANGLE);
          dy = Math.sin(i * GOLDEN_ANGLE);
          d2 = 1;
        }
        const f = (s * mass) / d2;
        fx += dx * f;
        fy += dy * f;
        continue;
      }
      if (!leaf) {
        const first = tree.firstKid[cell];
        for (let k = 0; k < tree.kidCount[cell]; k++) stack.push(tree.kids[first + k]);
        continue;
      }
      for (let r = start; r < end; r++) {
        const j = tree.order[r];
        if (j === i) continue;
        dx = xs[j] - px;
        dy = ys[j] - py;
        d2 = dx * dx + dy * dy;
        if (d2 > REACH2) continue;
        if (d2 < 1) {
          const sign = j > i ? 1 : -1;
          dx = 0.5 * sign;
          dy = 0.5 * sign;
          d2 = 0.5;
        }
        const f = s / d2;
        fx += dx * f;
        fy += dy * f;
      }
    }
    nodes[i].vx += fx;
    nodes[i].vy += fy;
  }
}
