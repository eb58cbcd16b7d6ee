// Sticky-window geometry in the real program at GDK scale 1 and 2: the layout file holds
// physical pixels (the toolkit's logical size times the scale), and a saved place is judged
// against the monitor's work area in the same pixels. The X server is 1600x1000 with no
// window manager, so windows sit exactly where they are put.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { findStickyWindow, layoutFile, savedStickies } from './stickyWindows.mjs';

const savedRecord = (testDir) => savedStickies(testDir)?.[0];
const place = (record) => record && { x: record.x, y: record.y, width: record.width, height: record.height };

h.endToEnd('end-to-end tests of sticky-window geometry', (display) => {
  for (const scale of [1, 2]) {
    describe(`at GDK_SCALE=${scale}`, () => {
      test('moves and resizes are stored in physical pixels and a saved place comes back', async () => {
        const env = { GDK_SCALE: String(scale) };
        const first = await h.startProgram(display(), [], { env });
        const { session, testDir } = first;
        const mainHandle = await session.currentWindow();
        const id = await h.waitFor('a note opened as a sticky', () =>
          session.executeAsync(`const done = arguments[arguments.length - 1];
            (async () => {
              const doc = await window.quorvale.load();
              if (!doc || doc.notes.length < 2) return null;
              await window.quorvale.stickies.open(doc.notes[0].id);
              return doc.notes[0].id;
            })().then(done, () => done(null));`),
        );
        await findStickyWindow(session, mainHandle);
        assert.equal(await session.execute('return window.devicePixelRatio;'), scale);

        await session.setWindowRect({ x: 120, y: 80, width: 300, height: 250 });
        await h.waitFor('the moved and resized window in the layout', () => {
          const record = place(savedRecord(testDir));
          return record && record.x === 120 * scale && record.width === 300 * scale ? record : undefined;
        });
        assert.deepEqual(place(savedRecord(testDir)), { x: 120 * scale, y: 80 * scale, width: 300 * scale, height: 250 * scale });
        // The page's viewport follows the window a moment after the layout is saved.
        await h.waitFor('the sticky page 300 px wide', async () => (await session.execute('return window.innerWidth;')) === 300);
        await session.switchToWindow(mainHandle);
        await h.closeProgram(first);

        // Near the bottom-right corner: on screen only when the work area is measured in
        // physical pixels too (at scale 2 the logical screen is 800x500). The size stays above
        // the window's minimum (220x160 logical) at both scales.
        const saved = { id, x: 1100, y: 650, width: 600, height: 400, onTop: true };
        writeFileSync(layoutFile(testDir), JSON.stringify({ version: 1, stickies: [saved] }));
        const again = await h.startProgram(display(), [], { testDir, env });
        try {
          await findStickyWindow(again.session, await again.session.currentWindow());
          // In test mode windows stay hidden; an empty rect shows this one as a normal run would,
          // and GTK applies the size and place it was given.
          await again.session.setWindowRect({});
          const rect = await h.waitFor('the restored window at its place', async () => {
            const current = await again.session.windowRect();
            return current.x === 1100 / scale ? current : undefined;
          });
          assert.deepEqual(
            { x: rect.x, y: rect.y, width: rect.width, height: rect.height },
            { x: 1100 / scale, y: 650 / scale, width: 600 / scale, height: 400 / scale },
          );
          assert.deepEqual(place(savedRecord(testDir)), place(saved));
        } finally {
          await again.session.end();
        }
      });
    });
  }
});
