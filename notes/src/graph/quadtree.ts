// Approximate repulsion for large graphs: a quadtree over the nodes, where a cell far enough
// away (side / distance below 0.9) pushes as one body at its mean position.

import type { GraphNode } from './graphTypes';

export const REACH = 400;
const REACH2 = REACH * REACH;
const LEAF_SIZE = 4;
/** Nodes served by one walk of the tree: the cells' tests are shared by all of them. */
const GROUP_SIZE = 24;
const MIN_SIDE = 0.001;
const MAX_DEPTH = 32;
const THETA2 = 0.81;
const GOLDEN_ANGLE = Math.PI * (3 - Math.sqrt(5));
/**
 * A body farther than the group's half-diagonal / EXPAND from the group's centre, and in reach
 * of all of the group's box, is summed once for the whole group as a cubic series around the
 * centre, which each node then evaluates. The series misses at most EXPAND^4 / (1 - EXPAND) of
 * that body's push, at the box's corners only; pushing a cell as one body errs more.
 */
const EXPAND = 0.6;

function grown<T extends Float64Array | Int32Array>(array: T, needed: number): T {
  if (needed <= array.length) return array;
  const bigger = new (array.constructor as new (length: number) => T)(Math.max(needed, array.length * 2));
  bigger.set(array);
  return bigger;
}

/**
 * Cells in flat typed arrays. Each cell covers a contiguous run [start, end) of tree order, so
 * "does this cell hold that one" is a range test, and a cell's nodes are contiguous in `px`
 * and `py`, the positions in tree order. A cell's children are firstKid .. firstKid + kidCount.
 */
class Tree {
  count = 0;
  x0: Float64Array;
  y0: Float64Array;
  side: Float64Array;
  mx: Float64Array;
  my: Float64Array;
  start: Int32Array;
  end: Int32Array;
  /** Index of the first child, or -1 for a leaf. */
  firstKid: Int32Array;
  kidCount: Int32Array;
  /** Node index by rank. */
  readonly order: Int32Array;
  readonly px: Float64Array;
  readonly py: Float64Array;
  private readonly quadrant: Uint8Array;
  private readonly scratchOrder: Int32Array;
  private readonly scratchX: Float64Array;
  private readonly scratchY: Float64Array;

  constructor(nodes: readonly GraphNode[]) {
    const n = nodes.length;
    const capacity = Math.max(16, n);
    this.x0 = new Float64Array(capacity);
    this.y0 = new Float64Array(capacity);
    this.side = new Float64Array(capacity);
    this.mx = new Float64Array(capacity);
    this.my = new Float64Array(capacity);
    this.start = new Int32Array(capacity);
    this.end = new Int32Array(capacity);
    this.firstKid = new Int32Array(capacity);
    this.kidCount = new Int32Array(capacity);
    this.order = new Int32Array(n);
    this.px = new Float64Array(n);
    this.py = new Float64Array(n);
    this.quadrant = new Uint8Array(n);
    this.scratchOrder = new Int32Array(n);
    this.scratchX = new Float64Array(n);
    this.scratchY = new Float64Array(n);
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < n; i++) {
      const { x, y } = nodes[i];
      this.order[i] = i;
      this.px[i] = x;
      this.py[i] = y;
      if (x < minX) minX = x;
      if (x > maxX) maxX = x;
      if (y < minY) minY = y;
      if (y > maxY) maxY = y;
    }
    this.count = 1;
    this.place(0, minX, minY, Math.max(maxX - minX, maxY - minY, 1), 0, n);
    this.split(0, 0);
  }

  private reserve(cells: number): void {
    const needed = this.count + cells;
    if (needed <= this.x0.length) return;
    this.x0 = grown(this.x0, needed);
    this.y0 = grown(this.y0, needed);
    this.side = grown(this.side, needed);
    this.mx = grown(this.mx, needed);
    this.my = grown(this.my, needed);
    this.start = grown(this.start, needed);
    this.end = grown(this.end, needed);
    this.firstKid = grown(this.firstKid, needed);
    this.kidCount = grown(this.kidCount, needed);
  }

  private place(cell: number, x0: number, y0: number, side: number, start: number, end: number): void {
    this.x0[cell] = x0;
    this.y0[cell] = y0;
    this.side[cell] = side;
    this.start[cell] = start;
    this.end[cell] = end;
    this.firstKid[cell] = -1;
    this.kidCount[cell] = 0;
  }

  /**
   * Splits a placed cell into its non-empty quadrants, then those in turn, and sets its mean
   * position: a leaf's from its nodes, any other's from its children's, so that each level
   * costs one pass over the nodes (the partition) rather than two.
   */
  private split(cell: number, depth: number): void {
    const start = this.start[cell];
    const end = this.end[cell];
    const side = this.side[cell];
    const { px, py } = this;
    if (end - start <= LEAF_SIZE || side < MIN_SIDE || depth >= MAX_DEPTH) {
      let sx = 0;
      let sy = 0;
      for (let r = start; r < end; r++) {
        sx += px[r];
        sy += py[r];
      }
      this.mx[cell] = sx / (end - start);
      this.my[cell] = sy / (end - start);
      return;
    }

    // Partition the run into the quadrants: top-left, top-right, bottom-left, bottom-right.
    const { order, quadrant, scratchOrder, scratchX, scratchY } = this;
    const half = side / 2;
    const midX = this.x0[cell] + half;
    const midY = this.y0[cell] + half;
    const bounds = [start, 0, 0, 0, end];
    const counts = [0, 0, 0, 0];
    for (let r = start; r < end; r++) {
      const q = (px[r] >= midX ? 1 : 0) + (py[r] >= midY ? 2 : 0);
      quadrant[r] = q;
      counts[q]++;
    }
    for (let q = 1; q < 4; q++) bounds[q] = bounds[q - 1] + counts[q - 1];
    const fill = [bounds[0], bounds[1], bounds[2], bounds[3]];
    for (let r = start; r < end; r++) {
      const to = fill[quadrant[r]]++;
      scratchOrder[to] = order[r];
      scratchX[to] = px[r];
      scratchY[to] = py[r];
    }
    order.set(scratchOrder.subarray(start, end), start);
    px.set(scratchX.subarray(start, end), start);
    py.set(scratchY.subarray(start, end), start);

    this.reserve(4);
    const first = this.count;
    let kids = 0;
    for (let q = 0; q < 4; q++) {
      if (bounds[q + 1] === bounds[q]) continue;
      const x = q & 1 ? midX : this.x0[cell];
      const y = q & 2 ? midY : this.y0[cell];
      this.place(first + kids, x, y, half, bounds[q], bounds[q + 1]);
      kids++;
    }
    this.count += kids;
    this.firstKid[cell] = first;
    this.kidCount[cell] = kids;
    let sx = 0;
    let sy = 0;
    for (let k = first; k < first + kids; k++) {
      this.split(k, depth + 1);
      const mass = this.end[k] - this.start[k];
      sx += this.mx[k] * mass;
      sy += this.my[k] * mass;
    }
    this.mx[cell] = sx / (end - start);
    this.my[cell] = sy / (end - start);
  }
}

/**
 * Adds the approximate repulsion of strength `s` (negative pushes apart) to every node's velocity.
 *
 * The tree is walked once per group of up to GROUP_SIZE nodes (a cell) rather than once per
 * node: a cell far enough from the whole group's box pushes each of its nodes as one body, a
 * cell out of reach of the whole box is passed over, and the group's nodes then add up what
 * the walk listed, reading positions in tree order. On a large settled graph, where many
 * nodes are within reach of each, this keeps the walks' share of a step from growing with the
 * density.
 */
export function repelApprox(nodes: readonly GraphNode[], s: number): void {
  const n = nodes.length;
  if (n === 0) return;
  const tree = new Tree(nodes);
  // Positions and forces by rank (tree order): a group's nodes and a near cell's are contiguous.
  const { order, px, py, start: cellStarts, end: cellEnds, firstKid, kidCount } = tree;
  const rank = new Int32Array(n);
  for (let r = 0; r < n; r++) rank[order[r]] = r;
  const fx = new Float64Array(n);
  const fy = new Float64Array(n);
  const stack = new Int32Array(4 * (MAX_DEPTH + 2));
  let bodies = new Float64Array(3 * 64);
  let near = new Int32Array(2 * 64);

  const groups: number[] = [0];
  while (groups.length > 0) {
    const group = groups.pop()!;
    const start = cellStarts[group];
    const end = cellEnds[group];
    if (end - start > GROUP_SIZE && firstKid[group] >= 0) {
      for (let k = 0; k < kidCount[group]; k++) groups.push(firstKid[group] + k);
      continue;
    }
    // The group's nodes' bounding box.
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
    const cx = (minX + maxX) / 2;
    const cy = (minY + maxY) / 2;
    const halfDiagonal2 = ((maxX - minX) ** 2 + (maxY - minY) ** 2) / 4;
    // The far bodies' push at z = c + u, as the conjugate of a0 + a1 u + a2 u² + a3 u³ (complex),
    // since the push of a body at b is s m (b - z) / |b - z|² = s m / conj(b - z).
    let a0r = 0;
    let a0i = 0;
    let a1r = 0;
    let a1i = 0;
    let a2r = 0;
    let a2i = 0;
    let a3r = 0;
    let a3i = 0;
    let bodyCount = 0;
    let nearCount = 0;
    let top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const cell = stack[--top];
      const cellStart = cellStarts[cell];
      const cellEnd = cellEnds[cell];
      const first = firstKid[cell];
      let asBody = false;
      if (cell === group) {
        // Its own pairs are summed exactly; a leaf of more nodes than a leaf takes (nodes on
        // one spot, past the tree's depth) pushes its nodes as one body of the others.
        if (first < 0 && cellEnd - cellStart > LEAF_SIZE) asBody = true;
      } else if (cellStart <= start && end <= cellEnd) {
        // A cell holding the group: opened.
        for (let k = 0; k < kidCount[cell]; k++) stack[top++] = first + k;
        continue;
      } else {
        const x0 = tree.x0[cell];
        const y0 = tree.y0[cell];
        const side = tree.side[cell];
        // Out of reach of every point of the group's box.
        const gx = Math.max(x0 - maxX, 0, minX - (x0 + side));
        const gy = Math.max(y0 - maxY, 0, minY - (y0 + side));
        if (gx * gx + gy * gy > REACH2) continue;
        // Far enough from every point of the group's box to push as one body.
        const mx = tree.mx[cell];
        const my = tree.my[cell];
        const bx = Math.max(minX - mx, 0, mx - maxX);
        const by = Math.max(minY - my, 0, my - maxY);
        if (side * side < THETA2 * (bx * bx + by * by) || (first < 0 && cellEnd - cellStart > LEAF_SIZE)) asBody = true;
        else if (first >= 0) {
          for (let k = 0; k < kidCount[cell]; k++) stack[top++] = first + k;
          continue;
        }
      }
      if (asBody && cell !== group) {
        const mx = tree.mx[cell];
        const my = tree.my[cell];
        const wx = mx - cx;
        const wy = my - cy;
        const w2 = wx * wx + wy * wy;
        const ex = Math.max(mx - minX, maxX - mx);
        const ey = Math.max(my - minY, maxY - my);
        if (halfDiagonal2 < EXPAND * EXPAND * w2 && ex * ex + ey * ey <= REACH2) {
          // 1 / w^(k+1) for k = 0..3, times s m.
          const sm = s * (cellEnd - cellStart);
          const ir = wx / w2;
          const ii = -wy / w2;
          const i2r = ir * ir - ii * ii;
          const i2i = 2 * ir * ii;
          const i3r = i2r * ir - i2i * ii;
          const i3i = i2r * ii + i2i * ir;
          a0r += sm * ir;
          a0i += sm * ii;
          a1r += sm * i2r;
          a1i += sm * i2i;
          a2r += sm * i3r;
          a2i += sm * i3i;
          a3r += sm * (i3r * ir - i3i * ii);
          a3i += sm * (i3r * ii + i3i * ir);
          continue;
        }
      }
      if (asBody) {
        if (3 * bodyCount + 3 > bodies.length) bodies = grown(bodies, 3 * bodyCount + 3);
        bodies[3 * bodyCount] = tree.mx[cell];
        bodies[3 * bodyCount + 1] = tree.my[cell];
        // Only the group's own cell can hold the group's nodes; none pushes itself.
        bodies[3 * bodyCount + 2] = cellEnd - cellStart - (cell === group ? 1 : 0);
        bodyCount++;
      } else {
        if (2 * nearCount + 2 > near.length) near = grown(near, 2 * nearCount + 2);
        near[2 * nearCount] = cellStart;
        near[2 * nearCount + 1] = cellEnd;
        nearCount++;
      }
    }

    for (let r = start; r < end; r++) {
      const i = order[r];
      const x = px[r];
      const y = py[r];
      const ur = x - cx;
      const ui = y - cy;
      let pr = a3r;
      let pi = a3i;
      let t = pr * ur - pi * ui + a2r;
      pi = pr * ui + pi * ur + a2i;
      pr = t;
      t = pr * ur - pi * ui + a1r;
      pi = pr * ui + pi * ur + a1i;
      pr = t;
      t = pr * ur - pi * ui + a0r;
      pi = pr * ui + pi * ur + a0i;
      let ax = t;
      let ay = -pi;
      for (let b = 0; b < 3 * bodyCount; b += 3) {
        let dx = bodies[b] - x;
        let dy = bodies[b + 1] - y;
        let d2 = dx * dx + dy * dy;
        if (d2 > REACH2) continue;
        if (d2 < 1) {
          dx = Math.cos(i * GOLDEN_ANGLE);
          dy = Math.sin(i * GOLDEN_ANGLE);
          d2 = 1;
        }
        const f = (s * bodies[b + 2]) / d2;
        ax += dx * f;
        ay += dy * f;
      }
      for (let c = 0; c < 2 * nearCount; c += 2) {
        const nearEnd = near[c + 1];
        for (let q = near[c]; q < nearEnd; q++) {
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
