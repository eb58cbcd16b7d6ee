// Puts the graph's pictures on the view's canvas. Large graphs are painted by the paint
// worker: at most one picture is out at a time, and the frames asked for meanwhile collapse
// into one, painted from the newest positions once the worker is free. Small graphs, or a
// page without workers, are painted at once on the page.

import { paintGraph, type PaintFrame, type PaintModel } from './graphPaint';
import type { PaintAnswer, PaintMessage } from './graphPaint.worker';

/** Graphs with more nodes or links than these are painted in the worker. */
const WORKER_NODES = 400;
const WORKER_LINKS = 1200;

export interface PaintWorkerLike {
  onmessage: ((event: MessageEvent<PaintAnswer>) => void) | null;
  onerror: ((event: ErrorEvent) => void) | null;
  postMessage(message: PaintMessage, transfer: Transferable[]): void;
  terminate(): void;
}

export class GraphPainter {
  private readonly target: ImageBitmapRenderingContext | null;
  private readonly direct: CanvasRenderingContext2D | null;
  private local: OffscreenCanvas | null = null;
  private worker: PaintWorkerLike | null = null;
  private model: PaintModel | null = null;
  private useWorker = false;
  private busy = false;
  /** The newest frame asked for while a picture was out. */
  private pending: PaintFrame | null = null;
  /** A screen buffer to send, returned by the worker with each picture. */
  private spare: Float32Array | null = null;
  /** The frame whose picture is out, less its screen, and the model it was painted for. */
  private out: { frame: PaintFrame; model: PaintModel } | null = null;

  /** `shown` runs with each frame once its picture is on the canvas (for the labels). */
  constructor(
    canvas: HTMLCanvasElement,
    private readonly shown: (frame: PaintFrame) => void,
    private readonly makeWorker: () => PaintWorkerLike,
  ) {
    const bitmaps = typeof OffscreenCanvas !== 'undefined';
    this.target = bitmaps ? canvas.getContext('bitmaprenderer') : null;
    this.direct = this.target ? null : canvas.getContext('2d');
  }

  setModel(model: PaintModel): void {
    this.model = model;
    this.pending = null;
    this.useWorker = this.target !== null && (model.colours.length > WORKER_NODES || model.links.length / 2 > WORKER_LINKS);
    if (!this.useWorker) return;
    try {
      if (!this.worker) this.startWorker();
      this.worker!.postMessage({ type: 'model', model }, []);
    } catch {
      this.stopWorker();
    }
  }

  /** Paints `frame`; its screen array is copied, so the caller may keep changing it. */
  paint(frame: PaintFrame): void {
    if (!this.model) return;
    if (!this.useWorker || !this.worker) return this.paintHere(frame);
    if (this.busy) {
      this.pending = frame;
      return;
    }
    const screen = this.spare?.length === frame.screen.length ? this.spare : new Float32Array(frame.screen.length);
    this.spare = null;
    screen.set(frame.screen);
    const sent = { ...frame, screen };
    this.out = { frame, model: this.model };
    this.busy = true;
    try {
      this.worker.postMessage({ type: 'frame', frame: sent }, [screen.buffer]);
    } catch {
      this.stopWorker();
      this.paintHere(frame);
    }
  }

  dispose(): void {
    this.worker?.terminate();
    this.worker = null;
    this.model = null;
    this.pending = null;
  }

  private paintHere(frame: PaintFrame): void {
    const model = this.model!;
    if (this.direct) {
      paintGraph(this.direct, model, frame);
    } else if (this.target) {
      const width = Math.max(1, Math.round(frame.width * frame.ratio));
      const height = Math.max(1, Math.round(frame.height * frame.ratio));
      this.local ??= new OffscreenCanvas(width, height);
      if (this.local.width !== width) this.local.width = width;
      if (this.local.height !== height) this.local.height = height;
      const context = this.local.getContext('2d');
      if (!context) return;
      paintGraph(context, model, frame);
      this.target.transferFromImageBitmap(this.local.transferToImageBitmap());
    }
    this.shown(frame);
  }

  private startWorker(): void {
    const worker = this.makeWorker();
    this.worker = worker;
    worker.onmessage = (event) => this.answer(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      this.stopWorker();
      const frame = this.pending;
      this.pending = null;
      if (frame && this.model) this.paintHere(frame);
    };
  }

  /** Paints on the page from now on. */
  private stopWorker(): void {
    this.worker?.terminate();
    this.worker = null;
    this.useWorker = false;
    this.busy = false;
  }

  private answer({ bitmap, screen }: PaintAnswer): void {
    this.busy = false;
    if (!this.worker || !this.model) {
      bitmap.close();
      return;
    }
    this.target!.transferFromImageBitmap(bitmap);
    const out = this.out;
    this.out = null;
    if (out?.model === this.model) this.shown({ ...out.frame, screen });
    this.spare = screen;
    const next = this.pending;
    this.pending = null;
    if (next) this.paint(next);
  }
}
