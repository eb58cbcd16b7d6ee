// Runs the layout for the view: in a worker for large graphs, else on the page's thread,
// at most one step per 1000/60 ms, and eases the drawn nodes toward the simulated places.

import { clampGraphPhysics } from '../model/settings';
import type { Graph, GraphPhysics, InitMessage, PinPoint, StepAnswer, StepMessage } from './graphTypes';
import { packGraph } from './layout';
import { Simulation } from './simulation';

/** Graphs with more nodes than this are laid out in the worker. */
export const WORKER_THRESHOLD = 400;
/** Stepping stops once the temperature falls to this. */
export const REST_ALPHA = 0.004;
const COOLING = 0.98;
const STEP_MS = 1000 / 60;
const EASE_MS = 18;

/** The parts of a dedicated worker that the driver uses. */
export interface WorkerLike {
  onmessage: ((event: MessageEvent<StepAnswer>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  onmessageerror: ((event: MessageEvent) => void) | null;
  postMessage(message: InitMessage | StepMessage, transfer: Transferable[]): void;
  terminate(): void;
}

export type WorkerFactory = () => WorkerLike;

export class LayoutDriver {
  private worker: WorkerLike | null = null;
  private simulation: Simulation | null = null;
  private alpha = 1;
  private nextStep = 0;
  private lastFrame: number | null = null;
  private busy = false;
  private moving = false;
  private disposed = false;
  private pin: PinPoint | null = null;
  private release: PinPoint | null = null;
  private physics: GraphPhysics;
  private readonly targets: Float32Array;
  private buffer: Float32Array | null;

  constructor(
    private readonly graph: Graph,
    physics: GraphPhysics,
    private readonly wake: () => void,
    makeWorker: WorkerFactory,
  ) {
    this.physics = clampGraphPhysics(physics);
    const packed = packGraph(graph);
    this.targets = packed.positions.slice();
    this.buffer = new Float32Array(packed.positions.length);
    if (graph.nodes.length <= WORKER_THRESHOLD) {
      this.simulation = new Simulation(packed);
      return;
    }
    try {
      const worker = makeWorker();
      this.worker = worker;
      worker.onmessage = (event) => this.answer(event.data);
      worker.onerror = (event) => this.failed(event);
      worker.onmessageerror = (event) => this.failed(event);
      const message: InitMessage = { type: 'init', data: packed };
      worker.postMessage(message, [packed.positions.buffer, packed.degrees.buffer, packed.links.buffer]);
    } catch {
      this.fallBack();
    }
  }

  /** Whether the view still needs frames. */
  get active(): boolean {
    return !this.disposed && (this.alpha > REST_ALPHA || this.busy || this.moving || this.pin !== null);
  }

  /** Whether the steps run in the worker (false after a fall-back). */
  get inWorker(): boolean {
    return this.worker !== null;
  }

  setPhysics(physics: GraphPhysics): void {
    this.physics = clampGraphPhysics(physics);
    this.alpha = Math.max(this.alpha, 0.7);
    this.wake();
  }

  drag(index: number, x: number, y: number): void {
    const node = this.graph.nodes[index];
    if (!node) return;
    this.pin = { index, x, y };
    this.release = null;
    node.x = x;
    node.y = y;
    node.vx = 0;
    node.vy = 0;
    node.fixed = true;
    this.targets[2 * index] = x;
    this.targets[2 * index + 1] = y;
    this.alpha = Math.max(this.alpha, 0.6);
    this.wake();
  }

  releaseDrag(): void {
    if (!this.pin) return;
    const node = this.graph.nodes[this.pin.index];
    if (node) node.fixed = false;
    this.release = this.pin;
    this.pin = null;
    this.alpha = Math.max(this.alpha, 0.4);
    this.wake();
  }

  advance(now: number): void {
    if (this.disposed) return;
    const dt = Math.min(50, Math.max(0, this.lastFrame === null ? STEP_MS : now - this.lastFrame));
    this.lastFrame = now;

    if (!this.busy && this.buffer && now >= this.nextStep && (this.alpha > REST_ALPHA || this.pin)) {
      const message: StepMessage = {
        type: 'step',
        alpha: Math.max(this.alpha, this.pin ? 0.6 : 0),
        physics: this.physics,
        pin: this.pin,
        release: this.release,
        positions: this.buffer,
      };
      this.release = null;
      this.alpha *= COOLING;
      this.nextStep = Math.max(this.nextStep + STEP_MS, now);
      if (this.worker) {
        this.busy = true;
        this.buffer = null;
        try {
          this.worker.postMessage(message, [message.positions.buffer]);
        } catch {
          this.fallBack();
        }
      } else if (this.simulation) {
        this.targets.set(this.simulation.step(message).positions);
        this.moving = true;
      }
    }

    const f = 1 - Math.exp(-dt / EASE_MS);
    this.moving = false;
    this.graph.nodes.forEach((node, i) => {
      if (node.fixed) return;
      const dx = this.targets[2 * i] - node.x;
      const dy = this.targets[2 * i + 1] - node.y;
      if (Math.abs(dx) + Math.abs(dy) > 0.05) {
        node.x += dx * f;
        node.y += dy * f;
        this.moving = true;
      } else {
        node.x = this.targets[2 * i];
        node.y = this.targets[2 * i + 1];
      }
    });
  }

  dispose(): void {
    this.disposed = true;
    this.worker?.terminate();
    this.worker = null;
    this.simulation = null;
  }

  private answer(data: StepAnswer): void {
    if (this.disposed || !this.worker) return;
    this.buffer = data.positions;
    this.busy = false;
    const held = this.pin?.index ?? null;
    for (let i = 0; i < this.graph.nodes.length; i++) {
      if (i === data.pinned || i === held) continue;
      this.targets[2 * i] = data.positions[2 * i];
      this.targets[2 * i + 1] = data.positions[2 * i + 1];
    }
    this.moving = true;
    this.wake();
  }

  private failed(event: Event): void {
    event.preventDefault();
    if (this.disposed) return;
    this.fallBack();
    this.wake();
  }

  /** Continues on the page's thread from the positions as drawn. */
  private fallBack(): void {
    this.worker?.terminate();
    this.worker = null;
    this.busy = false;
    this.simulation = new Simulation(packGraph(this.graph));
    this.buffer = new Float32Array(this.graph.nodes.length * 2);
  }
}
