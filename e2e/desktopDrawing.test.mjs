// The program's windows as drawn on an X11 desktop without a compositing manager (Xvfb with
// openbox): the folder chooser and a sticky note mapped wholly over the notebook window must
// be drawn, not left black. A normal run (window shown, fresh home), driven with xdotool at
// fixed places of the 1480x950 notebook window.
//   VELLUMRY_SCREENSHOTS=1 also saves the pictures in docs/screenshots.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as h from './harness.mjs';
import { blackShare, findWindow, grab, missingTools, poll, savePng, windowManagerRunning, xdotool } from './screen.mjs';

const missing = h.skipReason ? [] : missingTools();
const shots = process.env.VELLUMRY_SCREENSHOTS === '1';
// VELLUMRY_DRAWING_GDK_GL=gles shows the fault the test guards against (GL drawing kept on).
const programEnv = process.env.VELLUMRY_DRAWING_GDK_GL ? { GDK_GL: process.env.VELLUMRY_DRAWING_GDK_GL } : {};
const shotFolder = join(dirname(fileURLToPath(import.meta.url)), '..', 'docs', 'screenshots');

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
  inner.x >= outer.x &&
  inner.y >= outer.y &&
  inner.x + inner.width <= outer.x + outer.width &&
  inner.y + inner.height <= outer.y + outer.height;

/** The search palette, the find bar and an export's notice over the settings, for docs/. */
async function pageScreenshots(d, main, click, mainRect) {
  const save = async (name) => savePng(await settled(d, mainRect), mainRect, join(shotFolder, `${name}.png`));
  const type = (text) => xdotool(d, 'type', '--delay', '60', text);
  xdotool(d, 'windowactivate', '--sync', main.id);
  click(300, 60);
  xdotool(d, 'key', 'ctrl+k');
  type('getting-started');
  await save('xvfb-palette-getting-started');
  xdotool(d, 'key', 'Escape');

  // A note about the renderer, typed into Write mode, then searched in Read mode.
  xdotool(d, 'key', 'ctrl+n');
  await settled(d, mainRect);
  type('Rendering Markdown');
  xdotool(d, 'key', 'Return');
  type('We render notes with react-markdown. Plain react is not enough; react-markdown with remark-gfm reads tables. ');
  type('The react-markdown docs list its plugins, and react-markdown keeps HTML out unless asked.');
  click(614, 125);
  xdotool(d, 'key', 'ctrl+f');
  type('react-markdown');
  await save('xvfb-find-react-markdown');
  xdotool(d, 'key', 'Escape');

  xdotool(d, 'key', 'ctrl+comma');
  click(503, 671);
  await save('xvfb-export-toast-settings');
  xdotool(d, 'key', 'Escape');
}

/** The first saved sticky note's place, from the layout file under the home folder. */
function savedSticky(home) {
  const data = join(home, '.local', 'share');
  if (!existsSync(data)) return null;
  const file = readdirSync(data, { recursive: true })
    .map(String)
    .find((name) => name.endsWith('sticky-notes.json'));
  if (!file) return null;
  try {
    return JSON.parse(readFileSync(join(data, file), 'utf8')).stickies?.[0] ?? null;
  } catch {
    return null; // being written
  }
}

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
  test(
    'windows over the notebook window are drawn without a compositor',
    { skip: `missing ${missing.join(', ')}: run scripts/setup.sh --tests` },
    () => {},
  );
} else {
  h.endToEnd('end-to-end tests of drawing on a desktop without a compositor', (display) => {
    describe('windows over the notebook window', () => {
      test('the folder chooser and a sticky note mapped over the notebook window are drawn', async () => {
        const d = display();
        const home = h.tempFolder('vellumry-drawing-');
        const runtime = join(home, 'runtime');
        mkdirSync(runtime, { mode: 0o700 });
        const env = { HOME: home, XDG_RUNTIME_DIR: runtime, DISPLAY: d, PATH: process.env.PATH, ...programEnv };
        start('openbox', [], env);
        await poll('the window manager', () => windowManagerRunning(d));
        const program = start(h.binary, [], env);

        const main = await poll('the notebook window', () => findWindow(d, '^Vellumry'));
        assert.equal(main.width, 1480);
        const at = (x, y) => [String(main.x + x), String(main.y + y)];
        const click = (x, y, button = 1) => xdotool(d, 'mousemove', ...at(x, y), 'click', String(button));
        const mainRect = { x: main.x, y: main.y, width: main.width, height: main.height };

        // Past the start-up update check ("Open notebook now") to the welcome notebook, which
        // is saved as note files once it shows.
        const notebookSaved = () => readdirSync(join(home, 'Documents'), { recursive: true }).some((name) => String(name).endsWith('.md'));
        await poll(
          'the welcome notebook',
          () => {
            if (existsSync(join(home, 'Documents')) && notebookSaved()) return true;
            click(740, 580);
            return false;
          },
          1500,
        );

        // Settings, then "Move notebook folder…": the desktop's folder chooser over the window.
        xdotool(d, 'key', 'ctrl+comma');
        const chooser = await poll(
          'the folder chooser',
          () => {
            const found = findWindow(d, '^Choose where to keep your notebook$');
            if (!found) click(529, 781);
            return found;
          },
          1500,
        );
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

        // A note opened as a sticky note from its context menu, moved over the notebook window.
        const opened = await poll(
          'a sticky note',
          () => {
            const found = findWindow(d, '^Sticky note - Vellumry$');
            if (!found) {
              click(380, 330, 3);
              click(485, 445);
            }
            return found;
          },
          2000,
        );
        const target = { x: main.x + 700, y: main.y + 320 };
        xdotool(d, 'windowmove', '--sync', opened.id, String(target.x), String(target.y));
        await poll('the moved sticky note saved', () => {
          const record = savedSticky(home);
          return record && Math.abs(record.x - target.x) < 40 && Math.abs(record.y - target.y) < 40;
        });

        // Started again, the program restores the sticky note there: mapped wholly inside the
        // notebook window's area.
        process.kill(-program.pid, 'SIGKILL');
        await poll('the program ended', () => !findWindow(d, '^Vellumry'));
        start(h.binary, [], env);
        const again = await poll('the notebook window again', () => findWindow(d, '^Vellumry'));
        const sticky = await poll(
          'the restored sticky note',
          () => {
            const found = findWindow(d, '^Sticky note - Vellumry$');
            if (!found) click(740, 580);
            return found;
          },
          1500,
        );
        assert.deepEqual([again.x, again.y], [main.x, main.y]);
        assert.ok(inside(mainRect, sticky), `the sticky note lies over the notebook window: ${JSON.stringify(sticky)}`);
        await poll('the sticky note drawn, not black', () => blackShare(grab(d), sticky) < 0.2);
        if (shots) savePng(await settled(d, mainRect), mainRect, join(shotFolder, 'xvfb-sticky-inside.png'));
        if (shots) {
          // The sticky note closed (Ctrl+W), so that keys reach the notebook window.
          await poll(
            'the sticky note closed',
            () => {
              if (!findWindow(d, '^Sticky note - Vellumry$')) return true;
              xdotool(d, 'windowactivate', '--sync', sticky.id);
              xdotool(d, 'key', 'ctrl+w');
              return false;
            },
            1000,
          );
          await pageScreenshots(d, again, click, mainRect);
        }
      });
    });
  });
}
