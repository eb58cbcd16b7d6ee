// The paint worker: draws the graph's pictures of large graphs on a canvas of its own, so
// that rasterising tens of thousands of lines does not hold up the page's thread. Each
// `frame` is answered with the picture as a bitmap and the frame's screen buffer.

import { paintGraph, type PaintFrame, type PaintModel } from './graphPaint';

export type PaintMessage = { type: 'model'; model: PaintModel } | { type: 'frame'; frame: PaintFrame };

export interface PaintAnswer {
  bitmap: ImageBitmap;
  screen: Float32Array;
}

interface WorkerScope {
  onmessage: ((event: MessageEvent<PaintMessage>) => void) | null;
  postMessage(message: PaintAnswer, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
let model: PaintModel | null = null;
let canvas: OffscreenCanvas | null = null;

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'model') {
    model = message.model;
    return;
  }
  const { frame } = message;
  const width = Math.max(1, Math.round(frame.width * frame.ratio));
  const height = Math.max(1, Math.round(frame.height * frame.ratio));
  if (!canvas) canvas = new OffscreenCanvas(width, height);
  if (canvas.width !== width) canvas.width = width;
  if (canvas.height !== height) canvas.height = height;
  const context = canvas.getContext('2d');
  if (context && model) paintGraph(context, model, frame);
  const bitmap = canvas.transferToImageBitmap();
  scope.postMessage({ bitmap, screen: frame.screen }, [bitmap, frame.screen.buffer]);
};
