// The graph view's canvas side: owns the model's layout driver, the view transform, the
// frame loop and pointer input, and paints through graphDraw. Plain TypeScript, so React
// renders only when the toolbar or the list change.

import type { Theme } from '../model/types';
import { hitNode, nodeColours, PALETTES, placeLabels, project, type Scene, type ViewTransform } from './graphDraw';
import type { PaintFrame } from './graphPaint';
import { GraphPainter, type PaintWorkerLike } from './graphPainter';
import { nodeRadius } from './graphModel';
import type { Graph, GraphNode, GraphPhysics } from './graphTypes';
import { fitTransform } from './layout';
import { LayoutDriver, type WorkerFactory } from './layoutDriver';

const MAX_ZOOM = 6;
/** Frames come from animation frames; this timer keeps the layout going where none fire. */
const FRAME_BACKUP_MS = 50;

interface Gesture {
  kind: 'node' | 'pan';
  node: number;
  startX: number;
  startY: number;
  lastX: number;
  lastY: number;
  moved: boolean;
}

export interface EngineHooks {
  open(node: GraphNode, stay: boolean): void;
  makeWorker: WorkerFactory;
  makePaintWorker(): PaintWorkerLike;
}

export class GraphEngine {
  private canvas: HTMLCanvasElement | null = null;
  private painter: GraphPainter | null = null;
  private scene: Scene | null = null;
  private driver: LayoutDriver | null = null;
  private view: ViewTransform = { k: 1, x: 0, y: 0, width: 0, height: 0 };
  private minZoom = 0.02;
  private moved = false;
  private frame: number | null = null;
  private backup: ReturnType<typeof setTimeout> | null = null;
  private gesture: Gesture | null = null;
  private pointers = new Map<number, { x: number; y: number }>();
  private pinch: number | null = null;
  private hover: { x: number; y: number } | null = null;
  private listFocus: number | null = null;
  private colours = { theme: 'dark' as Theme, folders: [] as readonly string[], background: '#14161a', accent: '#85aed1' };
  private selectedId: string | null = null;

  constructor(private readonly hooks: EngineHooks) {}

  attach(canvas: HTMLCanvasElement, labels: HTMLElement): void {
    this.canvas = canvas;
    this.painter = new GraphPainter(
      canvas,
      (frame) => {
        if (this.scene) placeLabels(labels, this.scene, frame);
      },
      this.hooks.makePaintWorker,
    );
    this.applyColours();
  }

  get graph(): Graph | null {
    return this.scene?.graph ?? null;
  }

  get zoom(): { k: number; minZoom: number } {
    return { k: this.view.k, minZoom: this.minZoom };
  }

  get usesWorker(): boolean {
    return this.driver?.inWorker ?? false;
  }

  /** Positions of the current nodes by id, so that a rebuilt model keeps them. */
  positions(): Map<string, { x: number; y: number }> {
    return new Map(this.scene?.graph.nodes.map((node) => [node.id, { x: node.x, y: node.y }]) ?? []);
  }

  setModel(graph: Graph, physics: GraphPhysics, refit: boolean): void {
    this.driver?.dispose();
    const neighbours = graph.nodes.map(() => new Set<number>());
    for (const { source, target } of graph.links) {
      neighbours[source].add(target);
      neighbours[target].add(source);
    }
    this.scene = {
      graph,
      radii: Float32Array.from(graph.nodes, nodeRadius),
      screen: new Float32Array(graph.nodes.length * 3),
      colours: [],
      neighbours,
      theme: this.colours.theme,
      background: this.colours.background,
      accent: this.colours.accent,
      ratio: 1,
      selected: -1,
      active: null,
    };
    this.applyColours();
    this.driver = new LayoutDriver(graph, physics, () => this.requestFrame(), this.hooks.makeWorker);
    this.gesture = null;
    this.pointers.clear();
    this.pinch = null;
    this.listFocus = null;
    if (refit) this.moved = false;
    this.resize();
  }

  setLook(theme: Theme, folders: readonly string[], selectedId: string | null, background: string, accent: string): void {
    this.colours = { theme, folders, background, accent };
    this.selectedId = selectedId;
    this.applyColours();
    this.requestFrame();
  }

  private applyColours(): void {
    const scene = this.scene;
    if (!scene) return;
    scene.theme = this.colours.theme;
    scene.background = this.colours.background;
    scene.accent = this.colours.accent;
    scene.colours = nodeColours(scene.graph, this.colours.folders, this.colours.theme);
    scene.selected = scene.graph.nodes.findIndex((node) => node.id === this.selectedId);
    const { nodes, links } = scene.graph;
    const ends = new Uint32Array(links.length * 2);
    links.forEach((link, l) => {
      ends[2 * l] = link.source;
      ends[2 * l + 1] = link.target;
    });
    this.painter?.setModel({
      links: ends,
      colours: scene.colours,
      faint: Uint8Array.from(nodes, (node) => (node.kind === 'missing' ? 1 : 0)),
      line: PALETTES[scene.theme].line,
    });
  }

  setPhysics(physics: GraphPhysics): void {
    this.moved = true;
    this.driver?.setPhysics(physics);
  }

  /** Reads the canvas's box and sizes its pixels; large graphs draw at a ratio of 1. */
  resize(): void {
    const canvas = this.canvas;
    const scene = this.scene;
    if (!canvas || !scene) return;
    const box = canvas.parentElement!.getBoundingClientRect();
    const large = scene.graph.nodes.length > 400 || scene.graph.links.length > 1200;
    const ratio = Math.min(large ? 1 : 2, window.devicePixelRatio || 1);
    scene.ratio = ratio;
    this.view.width = box.width;
    this.view.height = box.height;
    canvas.width = Math.round(box.width * ratio);
    canvas.height = Math.round(box.height * ratio);
    canvas.style.width = `${box.width}px`;
    canvas.style.height = `${box.height}px`;
    if (!this.moved) this.fit();
    this.draw();
    this.requestFrame();
  }

  fit(): void {
    const fit = this.scene && fitTransform(this.scene.graph.nodes, this.view.width, this.view.height);
    if (!fit) return;
    this.view.k = fit.k;
    this.view.x = fit.x;
    this.view.y = fit.y;
    this.minZoom = Math.max(Number.MIN_VALUE, Math.min(0.02, fit.k / 4));
  }

  /** The fit button and the "0" key: fitting follows the layout again. */
  refit(): void {
    this.moved = false;
    this.fit();
    this.requestFrame();
  }

  zoomAt(factor: number, px: number, py: number): void {
    const { view } = this;
    if (!(Number.isFinite(factor) && factor > 0 && Number.isFinite(view.k) && view.k > 0)) return;
    const k = Math.min(MAX_ZOOM, Math.max(this.minZoom, view.k * factor));
    const lx = (px - view.width / 2 - view.x) / view.k;
    const ly = (py - view.height / 2 - view.y) / view.k;
    view.k = k;
    view.x = px - view.width / 2 - lx * k;
    view.y = py - view.height / 2 - ly * k;
    this.moved = true;
    this.requestFrame();
  }

  zoomCentre(factor: number): void {
    this.zoomAt(factor, this.view.width / 2, this.view.height / 2);
  }

  pan(dx: number, dy: number): void {
    this.view.x += dx;
    this.view.y += dy;
    this.moved = true;
    this.requestFrame();
  }

  /** A list entry took (or, with null, left) the focus: show its node, moving the view if needed. */
  focusNode(index: number | null): void {
    const scene = this.scene;
    this.listFocus = index;
    if (!scene) return;
    scene.active = index;
    if (index !== null) {
      const node = scene.graph.nodes[index];
      const sx = this.view.width / 2 + this.view.x + node.x * this.view.k;
      const sy = this.view.height / 2 + this.view.y + node.y * this.view.k;
      if (sx < 24 || sy < 24 || sx > this.view.width - 24 || sy > this.view.height - 24) {
        this.view.x = -node.x * this.view.k;
        this.view.y = -node.y * this.view.k;
        this.moved = true;
      }
    }
    this.requestFrame();
  }

  private point(event: { clientX: number; clientY: number }): { x: number; y: number } {
    const box = this.canvas!.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  }

  openNode(index: number, stay = false): void {
    const node = this.scene?.graph.nodes[index];
    if (node) this.hooks.open(node, stay);
  }

  pointerDown(event: PointerEvent): void {
    const scene = this.scene;
    if (!scene || !this.canvas) return;
    this.canvas.setPointerCapture?.(event.pointerId);
    const at = this.point(event);
    this.pointers.set(event.pointerId, at);
    if (this.pointers.size === 2) {
      if (this.gesture?.kind === 'node') this.driver?.releaseDrag();
      this.gesture = null;
      const [a, b] = [...this.pointers.values()];
      this.pinch = Math.hypot(a.x - b.x, a.y - b.y);
      return;
    }
    const node = hitNode(scene, at.x, at.y, this.view.k);
    this.gesture = {
      kind: node === null ? 'pan' : 'node',
      node: node ?? -1,
      startX: at.x,
      startY: at.y,
      lastX: at.x,
      lastY: at.y,
      moved: false,
    };
    if (node !== null) {
      scene.active = node;
      const picked = scene.graph.nodes[node];
      this.driver?.drag(node, picked.x, picked.y);
    }
    this.canvas.style.cursor = 'grabbing';
    this.requestFrame();
  }

  pointerMove(event: PointerEvent): void {
    const at = this.point(event);
    if (this.pointers.has(event.pointerId)) this.pointers.set(event.pointerId, at);
    if (this.pinch !== null && this.pointers.size === 2) {
      const [a, b] = [...this.pointers.values()];
      const distance = Math.hypot(a.x - b.x, a.y - b.y);
      if (this.pinch > 0) this.zoomAt(distance / this.pinch, (a.x + b.x) / 2, (a.y + b.y) / 2);
      this.pinch = distance;
      return;
    }
    const gesture = this.gesture;
    if (!gesture) {
      this.hover = at;
      this.requestFrame();
      return;
    }
    if (Math.hypot(at.x - gesture.startX, at.y - gesture.startY) > 4) gesture.moved = true;
    if (gesture.kind === 'node') {
      const { view } = this;
      this.driver?.drag(gesture.node, (at.x - view.width / 2 - view.x) / view.k, (at.y - view.height / 2 - view.y) / view.k);
      if (gesture.moved) this.moved = true;
    } else {
      this.pan(at.x - gesture.lastX, at.y - gesture.lastY);
    }
    gesture.lastX = at.x;
    gesture.lastY = at.y;
  }

  pointerUp(event: PointerEvent): void {
    this.pointers.delete(event.pointerId);
    if (this.pointers.size < 2) this.pinch = null;
    const gesture = this.gesture;
    this.gesture = null;
    if (this.canvas) this.canvas.style.cursor = 'grab';
    if (gesture?.kind !== 'node') return;
    this.driver?.releaseDrag();
    if (!gesture.moved) this.openNode(gesture.node, event.ctrlKey || event.metaKey);
  }

  pointerCancel(event: PointerEvent): void {
    this.pointers.delete(event.pointerId);
    if (this.gesture?.kind === 'node') this.driver?.releaseDrag();
    this.gesture = null;
    this.pinch = null;
    if (this.canvas) this.canvas.style.cursor = 'grab';
  }

  pointerLeave(): void {
    this.hover = null;
    if (!this.gesture && this.listFocus === null && this.scene) {
      this.scene.active = null;
      this.requestFrame();
    }
  }

  wheel(event: WheelEvent): void {
    event.preventDefault();
    const at = this.point(event);
    this.zoomAt(Math.exp(-event.deltaY * 0.0015), at.x, at.y);
  }

  requestFrame = (): void => {
    if (this.frame !== null || !this.canvas) return;
    const run = () => this.runFrame(performance.now());
    this.frame = requestAnimationFrame(run);
    this.backup = setTimeout(run, FRAME_BACKUP_MS);
  };

  private cancelFrame(): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    if (this.backup !== null) clearTimeout(this.backup);
    this.frame = null;
    this.backup = null;
  }

  private runFrame(now: number): void {
    this.cancelFrame();
    const scene = this.scene;
    if (!scene || !this.driver) return;
    if (this.hover && !this.gesture) {
      scene.active = hitNode(scene, this.hover.x, this.hover.y, this.view.k);
      if (this.canvas) this.canvas.style.cursor = scene.active === null ? 'grab' : 'pointer';
      this.hover = null;
    }
    this.driver.advance(now);
    if (this.driver.active) this.requestFrame();
    if (!this.moved && this.gesture?.kind !== 'node') this.fit();
    this.draw();
  }

  draw(): void {
    const scene = this.scene;
    if (!this.painter || !scene) return;
    project(scene, this.view);
    const active = scene.active ?? -1;
    const frame: PaintFrame = {
      width: this.view.width,
      height: this.view.height,
      ratio: scene.ratio,
      k: this.view.k,
      screen: scene.screen,
      background: scene.background,
      accent: scene.accent,
      selected: scene.selected,
      active,
      neighbours: active < 0 ? [] : [...scene.neighbours[active]],
    };
    this.painter.paint(frame);
  }

  dispose(): void {
    this.cancelFrame();
    this.driver?.dispose();
    this.driver = null;
    this.painter?.dispose();
    this.painter = null;
    this.canvas = null;
  }
}
