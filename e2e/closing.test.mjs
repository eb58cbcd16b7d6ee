// Closing or reloading right after typing into a notebook of 10,000 notes keeps every
// character: each way out lets the page finish its save first, and a sticky window's last
// edit reaches that save.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { openLargeNotebook, typeSteadily } from './largeNotebook.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { typeInto } from './pageActions.mjs';
import { findStickyWindow, openShownNoteAsSticky } from './stickyWindows.mjs';

const NOTES = 10_000;

// A distinct line per case, so the check cannot pass on another case's text.
const typed = (tag, length) => `${tag}:` + 'the quick brown fox jumps over the lazy dog '.repeat(3).slice(0, length - tag.length - 1);

async function typeThenEnd(display, tag, length, end) {
  const run = await h.startProgram(display());
  const pid = h.programPid(run.driverChild.pid);
  await openLargeNotebook(run.session, NOTES);
  const text = typed(tag, length);
  await typeSteadily(run.session, text, 8);
  await end(run, pid);
  await h.waitFor('the program to end', () => !h.isRunning(pid), 60000);
  await run.session.end();
  const file = noteFileWith(join(run.testDir, 'notebook'), `${tag}:`);
  assert.ok(file, 'a note file holds the typed line');
  assert.ok(readFileSync(file, 'utf8').includes(text), 'every typed character is in the note file');
}

h.endToEnd('end-to-end tests of closing after typing in a large notebook', (display) => {
  describe('closing right after the last key, 10,000 notes', () => {
    test('the title bar close (the bridge window close) writes all 80 characters first', async () => {
      await typeThenEnd(display, 'titlebar', 80, async (run) => {
        const answer = await run.session.bridge('windowControls.close');
        assert.equal(answer.ok, true, answer.error);
      });
    });

    test("the window manager's close request waits for the save as well", async () => {
      await typeThenEnd(display, 'manager', 32, async (run) => {
        // WebKit's own close request of the view goes where the window manager's does.
        await run.session.driver.request('DELETE', run.session.path('/window')).catch(() => {});
      });
    });

    test('SIGTERM lets the page finish its save before the program ends', async () => {
      await typeThenEnd(display, 'sigterm', 32, async (_run, pid) => {
        process.kill(pid, 'SIGTERM');
      });
    });

    test("the engine's reload saves first: the file holds every character once the new page is there", async () => {
      await typeThenEnd(display, 'reload', 32, async (run) => {
        const { session } = run;
        await session.execute('window.__beforeReload = true; return true;');
        await session.refresh().catch(() => {});
        await h.waitFor('the reloaded page', () =>
          session.execute(`return window.__beforeReload === undefined && typeof window.quorvale === 'object';`),
        );
        const file = noteFileWith(join(run.testDir, 'notebook'), 'reload:');
        assert.ok(file && readFileSync(file, 'utf8').includes(typed('reload', 32)), 'saved before the page went');
        await h.waitFor('the reloaded notebook', () => session.execute(`return document.querySelector('.note-card') !== null;`));
        await session.bridge('windowControls.close').catch(() => {});
      });
    });
  });

  describe('a sticky edit typed just before the program ends', () => {
    test("reaches the note file: the sticky window sends it before the notebook's last save", async () => {
      const run = await h.startProgram(display());
      const { session } = run;
      const pid = h.programPid(run.driverChild.pid);
      const mainHandle = await session.currentWindow();
      await openShownNoteAsSticky(session, 'the sticky note opened from the note actions');
      await findStickyWindow(session, mainHandle);
      await h.waitFor('the note in the sticky window', () =>
        session.execute(`return document.querySelector('.sticky-body [contenteditable=true]') !== null;`),
      );
      const text = `typed in the sticky just before the end ${Date.now()}`;
      // The sticky page holds an edit for a moment before it goes out: the signal comes first.
      await typeInto(session, '.sticky-body [contenteditable=true]', text);
      process.kill(pid, 'SIGTERM');
      await h.waitFor('the program to end', () => !h.isRunning(pid), 60000);
      await session.end();
      assert.ok(noteFileWith(join(run.testDir, 'notebook'), text), 'the sticky edit is in a note file');
    });
  });
});
