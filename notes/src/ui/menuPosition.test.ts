import { describe, expect, it } from 'vitest';
import { placeInWindow } from './menuPosition';

describe('menu placement', () => {
  const window = { innerWidth: 800, innerHeight: 600 };
  it.each([
    [{ x: 100, y: 100 }, 200, 300, { left: 100, top: 100 }],
    [{ x: 790, y: 590 }, 200, 300, { left: 592, top: 292 }],
    [{ x: 100, y: 100 }, 200, 900, { left: 100, top: 8 }],
    [{ x: 0, y: 0 }, 200, 100, { left: 8, top: 8 }],
  ])('%j %i×%i', (point, width, height, place) => expect(placeInWindow(point, width, height, window)).toEqual(place));
});
