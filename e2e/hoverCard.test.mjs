// Hover cards in the real window: the program's window shown on an X11 desktop (Xvfb with
// openbox), the pointer moved over a wiki link and a tag in Read in steps with xdotool, as a
// hand moves it. The card must be on screen inside the window, drawn over the note.
//   VELLUMRY_SCREENSHOTS=1 also saves the picture in docs/screenshots.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { after, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as h from './harness.mjs';
import { click, newNote } from './pageActions.mjs';
import { findWindow, grab, missingTools, poll, savePng, windowManagerRunning, xdotool } from './screen.mjs';

const missing = h.skipReason ? [] : missingTools();
const shots = process.env.VELLUMRY_SCREENSHOTS === '1';
const shotFolder = join(dirname(fileURLToPath(import.meta.url)), '..', 'docs', 'screenshots');

const started = [];
after(() => {
  for (const child of started) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});

/** Share of the sampled pixels of `rect` that differ between two captures. */
function changedShare(before, now, rect) {
  let changed = 0;
  let total = 0;
  for (let y = rect.y + 2; y < rect.y + rect.height - 2; y += 3) {
    for (let x = rect.x + 2; x < rect.x + rect.width - 2; x += 3) {
      total += 1;
      if (before.rgb(x, y).join() !== now.rgb(x, y).join()) changed += 1;
    }
  }
  return total === 0 ? 0 : changed / total;
}

const CARD = `const card = document.querySelector('.hover-card');
  if (!card) return null;
  const box = card.getBoundingClientRect();
  return { text: card.textContent, x: box.x, y: box.y, width: box.width, height: box.height,
    inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight };`;

if (missing.length > 0) {
  test('hover cards show in the real window', { skip: `missing ${missing.join(', ')}: run scripts/setup.sh --tests` }, () => {});
} else {
  h.endToEnd('end-to-end tests of hover cards in a shown window', (display) => {
    describe('hover cards in the shown window', () => {
      test('a pointer resting on a wiki link or a tag in Read shows its card over the note', async () => {
        const d = display();
        const manager = spawn('openbox', [], { detached: true, stdio: 'ignore', env: { ...process.env, DISPLAY: d } });
        started.push(manager);
        await poll('the window manager', () => windowManagerRunning(d));

        const { session } = await h.startProgram(d);
        try {
          // Test mode keeps the window hidden: show it, as the user sees it.
          await session.setWindowRect({});
          const main = await poll('the shown window', () => findWindow(d, 'Vellumry'));
          await newNote(session, 'Hover cards\n\nSee [[Idea garden]] and the tag #garden here.\n\nA line far from both.');
          await click(session, '.view-switch button', 'Read');

          for (const [selector, expected] of [
            ['.prose .wiki-link', /^Idea garden[\s\S]*Edited/],
            ['.prose .tag-link', /#?garden/],
          ]) {
            const place = await poll(`${selector} on screen`, () =>
              session.execute(
                `const link = document.querySelector(arguments[0]);
                 if (!link) return null;
                 const box = link.getBoundingClientRect();
                 return box.width > 0 && box.bottom <= innerHeight ? { x: box.x + box.width / 2, y: box.y + box.height / 2 } : null;`,
                [selector],
              ),
            );
            // Away from the link first, then towards it in steps, as a hand moves it.
            const target = { x: Math.round(main.x + place.x), y: Math.round(main.y + place.y) };
            xdotool(d, 'mousemove', String(target.x - 200), String(target.y + 120));
            await poll('no card', async () => (await session.execute(CARD)) === null);
            const before = grab(d);
            for (let step = 1; step <= 5; step += 1) {
              const x = Math.round(target.x - 200 + (200 * step) / 5);
              const y = Math.round(target.y + 120 - (120 * step) / 5);
              xdotool(d, 'mousemove', String(x), String(y));
            }
            const card = await poll(`the card of ${selector}`, () => session.execute(CARD));
            assert.match(card.text, expected);
            assert.equal(card.inside, true, `the card lies inside the window: ${JSON.stringify(card)}`);
            const rect = {
              x: Math.round(main.x + card.x),
              y: Math.round(main.y + card.y),
              width: Math.round(card.width),
              height: Math.round(card.height),
            };
            // Drawn: the window's pixels where the card lies are not the note's any more.
            const shot = await poll('the card drawn', () => {
              const now = grab(d);
              return changedShare(before, now, rect) > 0.2 ? now : null;
            });
            if (shots && selector.includes('wiki')) {
              // The note around the card, within the window.
              const x = Math.max(main.x, rect.x - 360);
              const y = Math.max(main.y, rect.y - 200);
              const around = {
                x,
                y,
                width: Math.min(main.x + main.width, rect.x + rect.width + 360) - x,
                height: Math.min(main.y + main.height, rect.y + rect.height + 80) - y,
              };
              savePng(shot, around, join(shotFolder, 'xvfb-read-hover-card.png'));
            }
          }
        } finally {
          await session.end();
        }
      });
    });
  });
}
