// A notebook folder deleted while the program runs: the next save notices, says so in the
// window, and writes every note the page holds back into the folder.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { markdownFiles, noteFileWith } from './noteFiles.mjs';
import { newNote, recordToasts, typeInto, waitForSaved, waitForToast } from './pageActions.mjs';

h.endToEnd('end-to-end tests of a notebook folder that goes away', (display) => {
  describe('the notebook folder deleted while the program runs', () => {
    const program = h.useProgram(display);

    test('the window says so and the folder gets every note back', async () => {
      const notebook = join(program.testDir, 'notebook');
      await h.waitFor('the welcome notebook on disk', () => markdownFiles(notebook).length > 0);
      const first = 'Written before the folder went ' + Date.now();
      await newNote(program.session, first);
      const written = await h.waitFor('the new note on disk', () => noteFileWith(notebook, first));
      // The note's file lands before the index names it: delete the folder only once that save
      // has ended, not while it still writes into it.
      await h.waitFor('the index to name the new note', () => {
        try {
          const { files } = JSON.parse(readFileSync(join(notebook, '.quorvale', 'notebook.json'), 'utf8'));
          return Object.values(files).some((file) => join(notebook, ...file.split('\\')) === written);
        } catch {
          return false;
        }
      });
      // A later save (the title, the selection) would write into the folder while it goes.
      await waitForSaved(program.session);
      rmSync(notebook, { recursive: true, force: true, maxRetries: 5 });
      const mark = await recordToasts(program.session);
      const typed = ' and typed after it went';
      await typeInto(program.session, '.cm-content', typed);
      await waitForToast(
        program.session,
        /^Files of this notebook were missing from its folder ".+" \(moved or deleted outside Vellumry\), so all \d+ notes were written there again\.$/,
        mark,
      );

      // Every note the page holds has its file again, the edited one with what was typed.
      const doc = await program.session.executeAsync(`const done = arguments[arguments.length - 1];
        window.quorvale.load().then(done, (error) => done({ error: String(error) }));`);
      assert.equal(doc.error, undefined, doc.error);
      const index = JSON.parse(readFileSync(join(notebook, '.quorvale', 'notebook.json'), 'utf8'));
      for (const note of doc.notes) {
        const file = join(notebook, ...index.files[note.id].split('\\'));
        assert.ok(existsSync(file), `the file of "${note.title}"`);
        assert.ok(readFileSync(file, 'utf8').endsWith(note.body), `the body of "${note.title}"`);
      }
      assert.ok(noteFileWith(notebook, first + typed), 'the edited note holds what was typed');
    });
  });
});
