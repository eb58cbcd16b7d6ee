// The X server's screen as the user sees it: captured with xwd, read here, and saved as PNG
// for the screenshots in docs/. Windows are found and driven with xdotool.
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { crc32, deflateSync } from 'node:zlib';
import { setTimeout as sleep } from 'node:timers/promises';

export const SCREEN_TOOLS = ['openbox', 'xdotool', 'xwd', 'xprop'];

export function missingTools() {
  return SCREEN_TOOLS.filter((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0);
}

function run(display, command, args) {
  const result = spawnSync(command, args, { env: { ...process.env, DISPLAY: display }, maxBuffer: 64 << 20 });
  if (result.status !== 0) return null;
  return result.stdout;
}

export const xdotool = (display, ...args) => run(display, 'xdotool', args)?.toString().trim() ?? null;

/** Whether a window manager runs: it names its check window on the root (EWMH). */
export const windowManagerRunning = (display) =>
  /window id #/.test(run(display, 'xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])?.toString() ?? '');

/** The first window whose name matches, with its place on the screen, or null. */
export function findWindow(display, namePattern) {
  const ids = xdotool(display, 'search', '--onlyvisible', '--name', namePattern);
  if (!ids) return null;
  const id = ids.split('\n')[0];
  const geometry = xdotool(display, 'getwindowgeometry', '--shell', id);
  if (!geometry) return null;
  const value = (key) => Number(new RegExp(`^${key}=(-?\\d+)$`, 'm').exec(geometry)?.[1]);
  return { id, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

export const windowName = (display, id) => xdotool(display, 'getwindowname', id);

/** The whole screen: { width, height, rgb(x, y) } from an xwd dump of the root window. */
export function grab(display) {
  const dump = run(display, 'xwd', ['-root', '-silent']);
  if (!dump) throw new Error('xwd could not capture the screen');
  const field = (index) => dump.readUInt32BE(index * 4);
  const headerSize = field(0);
  const width = field(4);
  const height = field(5);
  const byteOrder = field(7);
  const bitsPerPixel = field(11);
  const bytesPerLine = field(12);
  const colours = field(19);
  if (bitsPerPixel !== 32 && bitsPerPixel !== 24) throw new Error(`unexpected xwd pixel size ${bitsPerPixel}`);
  const bytes = bitsPerPixel / 8;
  const start = headerSize + colours * 12;
  return {
    width,
    height,
    rgb(x, y) {
      const at = start + y * bytesPerLine + x * bytes;
      const pixel = byteOrder === 0 ? dump.readUIntLE(at, bytes) : dump.readUIntBE(at, bytes);
      return [(pixel >> 16) & 255, (pixel >> 8) & 255, pixel & 255];
    },
  };
}

/** The share of near-black pixels in a rectangle, sampled on a grid. */
export function blackShare(shot, { x, y, width, height }) {
  let black = 0;
  let total = 0;
  for (let py = y + 4; py < y + height - 4; py += 7) {
    for (let px = x + 4; px < x + width - 4; px += 7) {
      if (px < 0 || py < 0 || px >= shot.width || py >= shot.height) continue;
      total += 1;
      if (Math.max(...shot.rgb(px, py)) < 10) black += 1;
    }
  }
  return total === 0 ? 1 : black / total;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const sum = Buffer.alloc(4);
  sum.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, sum]);
}

/** Saves a rectangle of the screen as an RGB PNG. */
export function savePng(shot, { x, y, width, height }, path) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let row = 0; row < height; row += 1) {
    const base = row * (width * 3 + 1);
    for (let column = 0; column < width; column += 1) {
      const [r, g, b] = shot.rgb(x + column, y + row);
      rows[base + 1 + column * 3] = r;
      rows[base + 2 + column * 3] = g;
      rows[base + 3 + column * 3] = b;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 2;
  const png = Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(rows)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
  writeFileSync(path, png);
}

/** Polls `check` every `interval` ms until it answers a value; fails after `limit` ms. */
export async function poll(what, check, interval = 300, limit = 90_000) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await sleep(interval);
  }
}
