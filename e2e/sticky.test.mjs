// Sticky notes in the real program: a second web view per note, found among the
// WebDriver window handles, relaying edits both ways and leaving its layout on disk.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { click, typeInto, waitForWelcomeNotebook } from './pageActions.mjs';
import { findStickyWindow, layoutFile, layoutText, openShownNoteAsSticky, savedStickies, stickyCall } from './stickyWindows.mjs';

h.endToEnd('end-to-end tests of sticky notes', (display) => {
  describe('a sticky note opened from the note actions menu', () => {
    const program = h.useProgram(display);

    test('relays edits both ways, stores its pin and is forgotten when closed', async () => {
      const { session, testDir } = program;
      const notebook = join(testDir, 'notebook');
      const mainHandle = await session.currentWindow();
      await openShownNoteAsSticky(session, 'the note actions menu entry');
      await h.waitFor('two windows', async () => (await session.windowHandles()).length === 2);
      await findStickyWindow(session, mainHandle);

      const title = await h.waitFor('the sticky title from the first payload', () =>
        session.execute(`const title = document.querySelector('.sticky-title');
          return title && document.querySelector('.sticky-body [contenteditable=true]') ? title.textContent : '';`),
      );
      assert.ok(title.length > 0);
      // The window title follows in an effect after the render.
      await h.waitFor(
        'the sticky window title',
        async () => (await session.execute('return document.title;')) === `${title} - Sticky note`,
      );

      const fromSticky = `typed in the sticky ${Date.now()}`;
      await typeInto(session, '.sticky-body [contenteditable=true]', fromSticky);
      await h.waitFor('the sticky edit in a note file', () => noteFileWith(notebook, fromSticky));

      // "Open in notebook" brings the notebook window forward and gives it the keyboard.
      assert.deepEqual(await stickyCall(session, 'reveal'), { ok: true, value: null });
      await session.switchToWindow(mainHandle);
      await click(session, '.view-switch button', 'Write');
      const fromMain = `typed in the notebook ${Date.now()}`;
      await typeInto(session, '.cm-content', fromMain);
      await findStickyWindow(session, mainHandle);
      await h.waitFor('the notebook edit in the sticky', () =>
        session.execute(
          `return (document.querySelector('.sticky-body [contenteditable=true]')?.textContent ?? '').includes(arguments[0]);`,
          [fromMain],
        ),
      );

      assert.deepEqual(await stickyCall(session, 'pin', false), { ok: true, value: false });
      await h.waitFor('the stored pin', () => layoutText(testDir).includes('"onTop":false'));

      // The page flushes and closes; its window goes, so the call is not awaited.
      await session.execute('setTimeout(() => window.vellumrySticky.close(), 50); return true;');
      await session.switchToWindow(mainHandle);
      await h.waitFor('one window left', async () => (await session.windowHandles()).length === 1);
      await h.waitFor('an empty layout', () => layoutText(testDir) === '{"version":1,"stickies":[]}');
    });

    test('locking closes the window but keeps the record; unlocking restores it', async () => {
      const { session, testDir } = program;
      const password = 'sticky lock test 7';
      const outcome = await session.executeAsync(
        `const [password, done] = [arguments[0], arguments[arguments.length - 1]];
        (async () => {
          const doc = await window.quorvale.load();
          if (!doc) throw new Error('no notebook yet');
          await window.quorvale.enableEncryption(password, doc);
          const id = doc.notes[0].id;
          await window.quorvale.stickies.open(id);
          return id;
        })().then((id) => done({ ok: true, id }), (error) => done({ ok: false, error: String(error && error.message) }));`,
        [password],
      );
      assert.equal(outcome.ok, true, outcome.error);
      await h.waitFor('the sticky window', async () => (await session.windowHandles()).length === 2);
      assert.deepEqual(await session.bridge('lock'), { ok: true, value: null });
      await h.waitFor('the sticky window gone', async () => (await session.windowHandles()).length === 1);
      await h.waitFor('the record kept on disk', () => layoutText(testDir).includes(`"id":"${outcome.id}"`));
      assert.deepEqual(await session.bridge('stickies.restore'), {
        ok: false,
        error: 'Unlock your notebook first.',
      });

      assert.equal((await session.bridge('unlock', password)).ok, true);
      assert.deepEqual(await session.bridge('stickies.restore'), { ok: true, value: [outcome.id] });
      await h.waitFor('the sticky window back', async () => (await session.windowHandles()).length === 2);
    });
  });

  describe('sticky notes across a restart', () => {
    test('come back in their saved order; a note that is gone is forgotten', async () => {
      const first = await h.startProgram(display());
      const { testDir } = first;
      await waitForWelcomeNotebook(first.session);
      const ids = await first.session.executeAsync(
        `const done = arguments[arguments.length - 1];
        (async () => {
          const doc = await window.quorvale.load();
          const ids = doc.notes.slice(0, 2).map((note) => note.id).reverse();
          for (const id of ids) await window.quorvale.stickies.open(id);
          return ids;
        })().then(done, (error) => done(String(error && error.message)));`,
      );
      assert.equal(ids.length, 2, String(ids));
      await h.waitFor('both records saved', () => savedStickies(testDir)?.length === 2);
      await h.closeProgram(first);
      assert.deepEqual(
        savedStickies(testDir).map((record) => record.id),
        ids,
        'closing the notebook window keeps the records',
      );

      // A record whose note was deleted while the program was not running, between the two.
      const layout = JSON.parse(layoutText(testDir));
      layout.stickies.splice(1, 0, { ...layout.stickies[0], id: 'gone-1' });
      writeFileSync(layoutFile(testDir), JSON.stringify(layout));

      const again = await h.startProgram(display(), [], { testDir });
      try {
        // The page restores by itself, answers each window's request, and forgets the note
        // it does not have.
        await h.waitFor('the missing note forgotten', () => {
          const records = savedStickies(testDir);
          return records && !records.some((record) => record.id === 'gone-1');
        });
        assert.deepEqual(
          savedStickies(testDir).map((record) => record.id),
          ids,
        );
        await h.waitFor('both sticky windows back', async () => (await again.session.windowHandles()).length === 3);
        assert.deepEqual(await again.session.bridge('stickies.restore'), { ok: true, value: ids });
      } finally {
        await again.session.end();
      }
    });
  });
});
