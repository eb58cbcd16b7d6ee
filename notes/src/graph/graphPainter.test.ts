import { afterEach, describe, expect, it, vi } from 'vitest';
import type { PaintFrame, PaintModel } from './graphPaint';
import type { PaintAnswer, PaintMessage } from './graphPaint.worker';
import { GraphPainter, type PaintWorkerLike } from './graphPainter';

class FakeWorker implements PaintWorkerLike {
  onmessage: ((event: MessageEvent<PaintAnswer>) => void) | null = null;
  onerror: ((event: ErrorEvent) => void) | null = null;
  frames: PaintFrame[] = [];
  /** First screen value and active node of each frame as it was sent. */
  sent: [number, number][] = [];
  postMessage(message: PaintMessage): void {
    if (message.type !== 'frame') return;
    this.frames.push(message.frame);
    this.sent.push([message.frame.screen[0], message.frame.active]);
  }
  terminate(): void {}
  /** Answers the picture that is out. */
  answer(): void {
    const frame = this.frames.at(-1)!;
    this.onmessage!({ data: { bitmap: { close() {} } as ImageBitmap, screen: frame.screen } } as MessageEvent<PaintAnswer>);
  }
}

const model = (nodes: number): PaintModel => ({
  links: new Uint32Array(0),
  colours: Array<string>(nodes).fill('#fff'),
  faint: new Uint8Array(nodes),
  line: '#888',
});

const frame = (screen: Float32Array, active = -1): PaintFrame => ({
  width: 100,
  height: 100,
  ratio: 1,
  k: 1,
  screen,
  background: '#000',
  accent: '#09f',
  selected: -1,
  active,
  neighbours: [],
});

function setUp() {
  vi.stubGlobal('OffscreenCanvas', class {});
  const shownBitmaps: unknown[] = [];
  const canvas = {
    getContext: (kind: string) => (kind === 'bitmaprenderer' ? { transferFromImageBitmap: (b: unknown) => shownBitmaps.push(b) } : null),
  } as unknown as HTMLCanvasElement;
  const worker = new FakeWorker();
  const shown: PaintFrame[] = [];
  const painter = new GraphPainter(
    canvas,
    (f) => shown.push({ ...f, screen: f.screen.slice() }),
    () => worker,
  );
  return { painter, worker, shown, shownBitmaps };
}

afterEach(() => vi.unstubAllGlobals());

describe('GraphPainter with the paint worker', () => {
  it('keeps one picture out and paints the newest frame asked for meanwhile', () => {
    const { painter, worker, shown, shownBitmaps } = setUp();
    painter.setModel(model(500));
    const live = new Float32Array(1500);
    live[0] = 1;
    painter.paint(frame(live));
    live[0] = 2;
    painter.paint(frame(live, 3));
    live[0] = 3;
    painter.paint(frame(live, 4));
    expect(worker.sent).toEqual([[1, -1]]);

    worker.answer();
    expect(shownBitmaps).toHaveLength(1);
    expect(shown.map((f) => [f.screen[0], f.active])).toEqual([[1, -1]]);
    expect(worker.sent).toEqual([
      [1, -1],
      [3, 4],
    ]);

    worker.answer();
    expect(shown.map((f) => f.screen[0])).toEqual([1, 3]);
    expect(worker.sent).toHaveLength(2);
  });

  it('shows a picture of a replaced model without placing labels for it', () => {
    const { painter, worker, shown, shownBitmaps } = setUp();
    painter.setModel(model(500));
    painter.paint(frame(new Float32Array(1500)));
    painter.setModel(model(600));
    worker.answer();
    expect(shownBitmaps).toHaveLength(1);
    expect(shown).toEqual([]);
  });
});
