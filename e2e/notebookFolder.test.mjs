// The notebook folder shared or changed outside the running program: a second copy on the
// same notebook (another login, a shared folder) is refused before it writes anything, and
// a note file grown to 100 MB is set aside at start while the rest of the notebook opens.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, statSync, truncateSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { filesBelow, markdownFiles, noteFileWith } from './noteFiles.mjs';
import { newNote, text as textOf, waitForSaved, waitForText, waitForWelcomeNotebook } from './pageActions.mjs';

const OPEN_ELSEWHERE =
  'This notebook is open in another Vellumry (on this computer or another one that shares the folder). Close it there, then try again. Nothing was changed.';

// Every file below the folder with its bytes.
function folderContents(folder) {
  return Object.fromEntries(filesBelow(folder).map((path) => [relative(folder, path), readFileSync(path, 'latin1')]));
}

h.endToEnd('end-to-end tests of the notebook folder', (display) => {
  describe('one notebook, changed from outside the program', () => {
    test('a second copy with a runtime folder of its own says the notebook is open elsewhere and writes nothing', async () => {
      const first = await h.startProgram(display());
      await waitForWelcomeNotebook(first.session);
      const notebook = join(first.testDir, 'notebook');
      const typed = 'Typed in the first copy ' + Date.now();
      await newNote(first.session, typed);
      await h.waitFor('the typed note on disk', () => noteFileWith(notebook, typed));
      await waitForSaved(first.session);
      const before = folderContents(notebook);

      // Another login: its own runtime folder, so the single-instance guard does not see the first.
      const otherRuntime = join(first.testDir, 'other-runtime');
      mkdirSync(otherRuntime, { mode: 0o700 });
      const second = await h.startProgram(display(), [], {
        testDir: first.testDir,
        env: { XDG_RUNTIME_DIR: otherRuntime },
      });
      await waitForText(second.session, '.loading-screen [role="alert"]', OPEN_ELSEWHERE);
      assert.deepEqual(await second.session.bridge('load'), { ok: false, error: OPEN_ELSEWHERE });
      const save = await second.session.bridge('save', JSON.stringify({ notes: [], settings: { theme: 'dark' } }));
      assert.deepEqual(save, { ok: false, error: OPEN_ELSEWHERE });
      assert.deepEqual(folderContents(notebook), before, 'the second copy wrote nothing');

      // Once the first copy has closed the notebook, trying again opens it with every note.
      await h.closeProgram(first);
      const loaded = await second.session.bridge('load');
      assert.equal(loaded.ok, true, loaded.error);
      assert.ok(loaded.value.notes.some((note) => note.body.includes(typed)));
      await second.session.end();
    });

    test('a note file of 100 MB at start is moved aside, the notice names it, and the notebook opens', async () => {
      const first = await h.startProgram(display());
      await waitForWelcomeNotebook(first.session);
      const notebook = join(first.testDir, 'notebook');
      const typed = 'A note about to grow ' + Date.now();
      await newNote(first.session, typed);
      const file = await h.waitFor('the typed note on disk', () => noteFileWith(notebook, typed));
      await waitForSaved(first.session);
      const others = markdownFiles(notebook).length - 1;
      await h.closeProgram(first);

      const size = 100 * 1024 * 1024;
      truncateSync(file, size); // sparse: nothing written but its length
      const again = await h.startProgram(display(), [], { testDir: first.testDir });
      await waitForText(
        again.session,
        '.toast',
        /was made longer outside Vellumry than a note can be, so the note keeps its last saved text\. The file's text is kept in "\.quorvale\/recovered\/[^"]+\.md"\.$/,
      );
      const shown = await textOf(again.session, '.toast');
      const kept = shown.match(/"(\.quorvale\/recovered\/[^"]+)"/)[1];
      assert.equal(statSync(join(notebook, kept)).size, size);

      const loaded = await again.session.bridge('load');
      assert.equal(loaded.ok, true, loaded.error);
      assert.ok(
        loaded.value.notes.some((note) => note.body.includes(typed)),
        'the note keeps its saved text',
      );
      // The page saves what it loaded: the note's own text is back in its file.
      await h.waitFor('the note file written again', () => statSync(file).size < 10000 && readFileSync(file, 'utf8').includes(typed));
      assert.equal(markdownFiles(notebook).length - 1, others + 1, 'the copy lies in .quorvale/recovered');
      await again.session.end();
    });
  });
});
