// The notebook folder shared or changed outside the running program: a second copy on the
// same notebook (another login, a shared folder) is refused before it writes anything, a
// note file grown to 100 MB is set aside at start while the rest of the notebook opens, and
// a folder that already holds notes at the very first start opens with them.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { filesBelow, markdownFiles, noteFileWith } from './noteFiles.mjs';
import { newNote, recordToasts, text as textOf, waitForSaved, waitForText, waitForToast, waitForWelcomeNotebook } from './pageActions.mjs';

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

    test('a note file of 100 MB at start is kept aside, the notice names it, and the notebook opens', async () => {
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

    test('the first start over a folder that already holds notes opens with them, and no welcome notes', async () => {
      const testDir = h.tempFolder('vellumry-e2e-');
      const bulk = join(testDir, 'notebook', 'Bulk');
      mkdirSync(bulk, { recursive: true });
      const count = 40;
      const ids = [];
      for (let i = 0; i < count; i += 1) {
        const id = `b0000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
        ids.push(id);
        const header = ['---', `quorvale-id: ${id}`, `quorvale-title: "Bulk ${i}"`, 'quorvale-folder: "Bulk"', '---', ''];
        writeFileSync(join(bulk, `Bulk ${i}--${id.slice(0, 8)}.md`), `${header.join('\n')}\nbulk body ${i}`);
      }
      writeFileSync(join(bulk, 'loose.md'), '# Written elsewhere\n');

      const first = await h.startProgram(display(), [], { testDir });
      const mark = await recordToasts(first.session);
      await waitForToast(
        first.session,
        `${count + 1} Markdown files in the notebook folder were not in the notebook yet; they were added as notes.`,
        mark,
      );
      // The page saves what it loaded: the index names every note, and the next start takes none in twice.
      await h.waitFor('the index on disk', () => existsSync(join(testDir, 'notebook', '.quorvale', 'notebook.json')));
      await waitForSaved(first.session);
      const loaded = await first.session.bridge('load');
      assert.equal(loaded.ok, true, loaded.error);
      const titles = loaded.value.notes.map((note) => note.title).sort();
      assert.deepEqual(titles, [...ids.map((_, i) => `Bulk ${i}`), 'loose'].sort(), 'only the notes the folder held');
      assert.ok(loaded.value.notes.every((note) => note.folder === 'Bulk'));
      await h.closeProgram(first);

      const again = await h.startProgram(display(), [], { testDir });
      const reloaded = await again.session.bridge('load');
      assert.equal(reloaded.ok, true, reloaded.error);
      assert.equal(reloaded.value.notes.length, count + 1);
      assert.equal(reloaded.value.notices, undefined);
      assert.equal(markdownFiles(join(testDir, 'notebook')).length, count + 1);
      await again.session.end();
    });
  });
});
