// The program's windows as drawn on an X11 desktop without a compositing manager (Xvfb with
// openbox): the folder chooser and a sticky note mapped wholly over the notebook window must
// be drawn, not left black. A normal run (window shown, fresh home), driven with xdotool at
// fixed places of the 1480x950 notebook window.
//   VELLUMRY_SCREENSHOTS=1 also saves the pictures in docs/screenshots.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { blackShare, findWindow, grab, missingTools, savePng, windowName, xdotool } from './screen.mjs';

const missing = h.skipReason ? [] : missingTools();
const shots = process.env.VELLUMRY_SCREENSHOTS === '1';
const shotFolder = join(dirname(fileURLToPath(import.meta.url)), '..', 'docs', 'screenshots');

/** Polls `check` every `interval` ms until it answers a value; fails after 60 s. */
async function poll(what, check, interval = 400) {
  const deadline = Date.now() + 60_000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await sleep(interval);
  }
}

/** Waits until two captures in a row are the same picture: the screen has settled. */
async function settled(display, rect) {
  let previous = null;
  return poll('the screen to settle', () => {
    const shot = grab(display);
    const sample = [];
    for (let y = rect.y; y < rect.y + rect.height; y += 13) {
      for (let x = rect.x; x < rect.x + rect.width; x += 13) sample.push(shot.rgb(x, y).join());
    }
    const key = sample.join(';');
    const same = key === previous;
    previous = key;
    return same ? shot : null;
  });
}

const inside = (outer, inner) =>
  inner.x >= outer.x && inner.y >= outer.y &&
  inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;

const started = [];
function start(command, args, env) {
  const child = spawn(command, args, { env, detached: true, stdio: 'ignore' });
  started.push(child);
  return child;
}
after(() => {
  for (const child of started) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});

if (missing.length > 0) {
  test('windows over the notebook window are drawn without a compositor', { skip: `missing ${missing.join(', ')}: run scripts/setup.sh --tests` }, () => {});
} else {
  h.endToEnd('end-to-end tests of drawing on a desktop without a compositor', (display) => {
    describe('windows over the notebook window', () => {
      test('the folder chooser and a sticky note mapped over the notebook window are drawn', async () => {
        const d = display();
        const home = h.tempFolder('vellumry-drawing-');
        const runtime = join(home, 'runtime');
        mkdirSync(runtime, { mode: 0o700 });
        const env = { HOME: home, XDG_RUNTIME_DIR: runtime, DISPLAY: d, PATH: process.env.PATH };
        start('openbox', [], env);
        await poll('the window manager', () => xdotool(d, 'search', '--name', '^Openbox$'));
        start(h.binary, [], env);

        const main = await poll('the notebook window', () => findWindow(d, '^Vellumry'));
        assert.equal(main.width, 1480);
        const at = (x, y) => [String(main.x + x), String(main.y + y)];
        const click = (x, y, button = 1) => xdotool(d, 'mousemove', ...at(x, y), 'click', String(button));
        const mainRect = { x: main.x, y: main.y, width: main.width, height: main.height };

        // Past the start-up update check ("Open notebook now") to the welcome notebook.
        await poll('the welcome notebook', () => windowName(d, main.id)?.includes(' · ') || (click(740, 580), false), 1500);

        // Settings, then "Move notebook folder…": the desktop's folder chooser over the window.
        xdotool(d, 'key', 'ctrl+comma');
        const chooser = await poll('the folder chooser', () => {
          const found = findWindow(d, '^Choose where to keep your notebook$');
          if (!found) click(529, 781);
          return found;
        }, 1500);
        assert.ok(inside(mainRect, chooser), `the chooser lies over the notebook window: ${JSON.stringify(chooser)}`);
        await poll('the folder chooser drawn, not black', () => blackShare(grab(d), chooser) < 0.2);
        if (shots) savePng(await settled(d, mainRect), mainRect, join(shotFolder, 'xvfb-folder-chooser.png'));

        // Closed, and the settings with it.
        await poll('the folder chooser closed', () => {
          if (!findWindow(d, '^Choose where to keep your notebook$')) return true;
          xdotool(d, 'key', 'Escape');
          return false;
        });
        xdotool(d, 'key', 'Escape');

        // A note opened as a sticky note from its context menu.
        let sticky = await poll('a sticky note', () => {
          const found = findWindow(d, '^Sticky note - Vellumry$');
          if (!found) {
            click(380, 330, 3);
            click(485, 445);
          }
          return found;
        }, 2000);
        // Mapped again wholly inside the notebook window's area, as a restored sticky is.
        xdotool(d, 'windowunmap', '--sync', sticky.id);
        xdotool(d, 'windowmove', sticky.id, String(main.x + 700), String(main.y + 320));
        xdotool(d, 'windowmap', '--sync', sticky.id);
        sticky = await poll('the sticky note inside the notebook window', () => {
          const found = findWindow(d, '^Sticky note - Vellumry$');
          return found && inside(mainRect, found) ? found : null;
        });
        await poll('the sticky note drawn, not black', () => blackShare(grab(d), sticky) < 0.2);
        if (shots) savePng(await settled(d, mainRect), mainRect, join(shotFolder, 'xvfb-sticky-inside.png'));
      });
    });
  });
}
