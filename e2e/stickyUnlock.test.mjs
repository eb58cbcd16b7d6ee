// Sticky notes of an encrypted notebook across a restart: the program starts at the lock
// screen with no sticky window, and unlocking through the page brings back every sticky
// that was open, each showing its own note.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { click, fill, waitForText, waitForWelcomeNotebook } from './pageActions.mjs';
import { layoutText } from './stickyWindows.mjs';

const PASSWORD = 'sticky notes behind the lock 4';

// What each sticky window shows once its note has arrived, visiting every window but the main one.
async function shownStickies(session, mainHandle) {
  const shown = [];
  for (const handle of await session.windowHandles()) {
    if (handle === mainHandle) continue;
    await session.switchToWindow(handle);
    shown.push(
      await h.waitFor('a sticky window showing its note', () =>
        session.execute(`const title = document.querySelector('.sticky-title');
          const editor = document.querySelector('.sticky-body [contenteditable=true]');
          return title && editor && editor.textContent ? { title: title.textContent, text: editor.textContent } : false;`),
      ),
    );
  }
  await session.switchToWindow(mainHandle);
  return shown;
}

h.endToEnd('end-to-end tests of sticky notes behind the lock screen', (display) => {
  describe('an encrypted notebook with two open stickies, started again', () => {
    test('shows the lock screen without stickies, and unlocking brings both back with their notes', async () => {
      const first = await h.startProgram(display());
      const { testDir } = first;
      await waitForWelcomeNotebook(first.session);
      const opened = await first.session.executeAsync(
        `const [password, done] = [arguments[0], arguments[arguments.length - 1]];
        (async () => {
          const doc = await window.quorvale.load();
          await window.quorvale.enableEncryption(password, doc);
          const notes = doc.notes.slice(0, 2);
          for (const note of notes) await window.quorvale.stickies.open(note.id);
          return { notes: notes.map(({ id, title, body }) => ({ id, title, body })) };
        })().then(done, (error) => done({ error: String(error && error.message) }));`,
        [PASSWORD],
      );
      assert.equal(opened.error, undefined, opened.error);
      const notes = opened.notes;
      await h.waitFor('both stickies in the layout', () => notes.every(({ id }) => layoutText(testDir).includes(`"id":"${id}"`)));
      await h.waitFor('two sticky windows', async () => (await first.session.windowHandles()).length === 3);
      await h.closeProgram(first);

      const again = await h.startProgram(display(), [], { testDir });
      try {
        const { session } = again;
        const mainHandle = await session.currentWindow();
        await waitForText(session, '.vault-unlock-card h1', 'A little privacy for your thoughts.');
        assert.deepEqual(await session.windowHandles(), [mainHandle], 'no sticky shows while the notebook is locked');
        for (const { id } of notes) assert.ok(layoutText(testDir).includes(`"id":"${id}"`), `the record of ${id} is kept`);

        await fill(session, '#vault-password', PASSWORD);
        await click(session, 'button', 'Unlock notebook');
        await h.waitFor('the workspace after unlocking', () => session.execute("return document.querySelector('.notes-app') !== null;"));
        await h.waitFor('both sticky windows back', async () => (await session.windowHandles()).length === 3);

        const shown = await shownStickies(session, mainHandle);
        assert.deepEqual(shown.map(({ title }) => title).sort(), notes.map(({ title }) => title).sort());
        for (const note of notes) {
          const window = shown.find(({ title }) => title === note.title);
          // The sticky shows the note as rich text, so look for the first word rather than its Markdown line.
          const [firstWord] = note.body.match(/[\p{L}\p{N}]{3,}/u);
          assert.ok(window.text.includes(firstWord), `the sticky "${note.title}" shows its note's text`);
        }
      } finally {
        await again.session.end();
      }
    });
  });
});
