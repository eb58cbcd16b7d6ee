// Painting one picture of the graph (lines, nodes, outlines) from plain arrays, so that the
// same code runs on the page and in the paint worker.

/** What stays the same from one picture to the next while the model and its look stay. */
export interface PaintModel {
  /** Source and target index of each link. */
  links: Uint32Array;
  /** Fill colour of each node. */
  colours: string[];
  /** 1 for an unwritten link's node, drawn fainter. */
  faint: Uint8Array;
  line: string;
}

/** One picture: the view and where each node lands on screen. */
export interface PaintFrame {
  width: number;
  height: number;
  ratio: number;
  k: number;
  /** Screen x, y and drawn radius of each node. */
  screen: Float32Array;
  background: string;
  accent: string;
  selected: number;
  /** The active node, or -1. */
  active: number;
  /** The active node's neighbours. */
  neighbours: number[];
}

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

const offscreen = (x: number, y: number, margin: number, frame: PaintFrame) =>
  x < -margin || y < -margin || x > frame.width + margin || y > frame.height + margin;

function strokeLines(context: Context2D, model: PaintModel, frame: PaintFrame, touching: boolean): void {
  const { links } = model;
  const { screen, active, width, height } = frame;
  context.beginPath();
  for (let l = 0; l < links.length; l += 2) {
    const source = links[l];
    const target = links[l + 1];
    if ((source === active || target === active) !== touching) continue;
    const x1 = screen[3 * source];
    const y1 = screen[3 * source + 1];
    const x2 = screen[3 * target];
    const y2 = screen[3 * target + 1];
    if (!(Number.isFinite(x1) && Number.isFinite(y1) && Number.isFinite(x2) && Number.isFinite(y2))) continue;
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > width && x2 > width) || (y1 > height && y2 > height)) continue;
    context.moveTo(x1, y1);
    context.lineTo(x2, y2);
  }
  context.stroke();
}

export function paintGraph(context: Context2D, model: PaintModel, frame: PaintFrame): void {
  const { screen, active } = frame;
  context.setTransform(frame.ratio, 0, 0, frame.ratio, 0, 0);
  context.globalAlpha = 1;
  context.fillStyle = frame.background;
  context.fillRect(0, 0, frame.width, frame.height);

  context.lineWidth = Math.min(1.5, Math.max(0.5, frame.k));
  context.strokeStyle = model.line;
  context.globalAlpha = active < 0 ? 0.28 : 0.08;
  strokeLines(context, model, frame, false);
  if (active >= 0) {
    context.strokeStyle = frame.accent;
    context.globalAlpha = 0.9;
    strokeLines(context, model, frame, true);
  }

  const near = active < 0 ? null : new Set(frame.neighbours);
  const count = model.colours.length;
  for (let i = 0; i < count; i++) {
    const x = screen[3 * i];
    const y = screen[3 * i + 1];
    const r = screen[3 * i + 2];
    if (offscreen(x, y, r + 4, frame)) continue;
    const dimmed = near !== null && i !== active && !near.has(i);
    context.globalAlpha = dimmed ? 0.2 : model.faint[i] ? 0.6 : 1;
    context.fillStyle = model.colours[i];
    context.beginPath();
    context.arc(x, y, r, 0, Math.PI * 2);
    context.fill();
  }

  context.globalAlpha = 1;
  context.strokeStyle = frame.accent;
  context.lineWidth = 2;
  for (const i of active === frame.selected ? [active] : [frame.selected, active]) {
    if (i < 0 || i >= count) continue;
    const x = screen[3 * i];
    const y = screen[3 * i + 1];
    const r = screen[3 * i + 2] + 3;
    if (offscreen(x, y, r, frame)) continue;
    context.beginPath();
    context.arc(x, y, r, 0, Math.PI * 2);
    context.stroke();
  }
}
