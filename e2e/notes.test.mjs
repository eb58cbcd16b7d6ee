// The front end in the real program: the page loads from the embedded assets, and what
// the user types lands in a note file on disk.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { markdownFiles, noteFileWith } from './noteFiles.mjs';
import { newNote, text as textOf, typeInto, waitForText } from './pageActions.mjs';

h.endToEnd('end-to-end tests of the front end', (display) => {
  describe('the notebook page in the program', () => {
    const program = h.useProgram(display);

    test('loads its bundle, style sheet and bridge from the application scheme', async () => {
      assert.equal(await program.session.url(), 'vellumry://localhost/index.html');
      // React renders after the load event, in a task of its own.
      await h.waitFor('the page rendered', () => program.session.execute("return document.getElementById('root').childElementCount > 0;"));
      // Objects only weakly held once the script that made them has ended: the collection call
      // must have collected them when it returns.
      await program.session.execute(
        'window.__weakProbe = Array.from({ length: 200 }, () => new WeakRef({ filler: new Array(1000).fill(1) }));',
      );
      const page = await program.session.execute(`return {
        frozen: Object.isFrozen(window.quorvale) && Object.isFrozen(window.quorvale.windowControls),
        rendered: document.getElementById('root').childElementCount > 0,
        styled: [...document.styleSheets].some((sheet) =>
          sheet.href && sheet.href.startsWith('vellumry://localhost/assets/') && sheet.cssRules.length > 0),
        csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
        releaseHook: (() => {
          const hook = Object.getOwnPropertyDescriptor(window, '__VELLUMRY_RELEASE_MEMORY__');
          if (typeof hook?.value !== 'function') return 'missing';
          hook.value();
          return hook.writable || hook.configurable ? 'replaceable' : 'fixed';
        })(),
        collected: window.__weakProbe.filter((ref) => ref.deref() === undefined).length,
      };`);
      assert.equal(page.frozen, true);
      assert.equal(page.rendered, true, 'the module script ran under the page policy');
      assert.equal(page.styled, true, 'the style sheet applied under the page policy');
      assert.match(page.csp, /^default-src 'self'; script-src 'self';/);
      assert.equal(page.releaseHook, 'fixed', "the program's module in the web process gave the page its collection call");
      // A few may be held by the engine's conservative scan of its stack.
      assert.ok(page.collected >= 180, `the collection call collected ${page.collected} of 200 weakly held objects`);
    });

    test('a new note typed into the source editor is saved as a Markdown file', async () => {
      const notebook = join(program.testDir, 'notebook');
      // The welcome notebook is written on first run.
      await h.waitFor('the welcome notebook on disk', () => markdownFiles(notebook).length > 0);

      const text = 'Typed through the real program ' + Date.now();
      await newNote(program.session, text);
      const file = await h.waitFor('the typed text in a note file', () => noteFileWith(notebook, text));
      assert.match(readFileSync(file, 'utf8'), /^---\n/, 'the note file starts with its front matter');
    });

    test('a note file edited outside and then typed in is kept aside, and the window names the copy', async () => {
      const notebook = join(program.testDir, 'notebook');
      const typed = 'Edited on both sides ' + Date.now();
      await newNote(program.session, typed);
      const file = await h.waitFor('the typed note on disk', () => noteFileWith(notebook, typed));
      writeFileSync(file, readFileSync(file, 'utf8') + '\nadded in another editor');

      await typeInto(program.session, '.cm-content', ' and typed again');
      await h.waitFor('the note saved again', () => readFileSync(file, 'utf8').includes(' and typed again'));
      await waitForText(program.session, '.toast', /that text is kept in "\.quorvale\/recovered\/[^"]+\.md"\.$/);
      const shown = await textOf(program.session, '.toast');
      const kept = shown.match(/"(\.quorvale\/recovered\/[^"]+)"/)[1];
      assert.match(readFileSync(join(notebook, kept), 'utf8'), /added in another editor$/);
    });

    test('hostile saves are refused or repaired, and a normal save still works after them', async () => {
      const outcome = await program.session.executeAsync(
        `const done = arguments[arguments.length - 1];
        (async () => {
          const answer = (promise) => promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error && error.message) }));
          const doc = await window.quorvale.load();
          const deep = '['.repeat(30000) + '1' + ']'.repeat(30000);
          const deepText = JSON.stringify({ notes: doc.notes, settings: { ...doc.settings, deep: 0 } }).replace('"deep":0', '"deep":' + deep);
          const deepSave = await answer(window.quorvale.save(deepText));
          const notes = doc.notes.map((note, i) => i === 0
            ? { ...note, title: 'Half a pair \\ud800 here', body: note.body + ' and \\udc00', editId: 'lone-' + Date.now() }
            : note);
          const loneSave = await answer(window.quorvale.save(JSON.stringify({ notes, settings: doc.settings })));
          const reloaded = await window.quorvale.load();
          const normalSave = await answer(window.quorvale.save(JSON.stringify({ notes: reloaded.notes.map((note, i) => i === 0
            ? { ...note, body: note.body + ' saved normally', editId: 'normal-' + Date.now() } : note), settings: reloaded.settings })));
          return { deepSave, loneSave, normalSave, title: reloaded.notes[0].title };
        })().then(done, (error) => done({ thrown: String(error) }));`,
      );
      assert.equal(outcome.thrown, undefined, outcome.thrown);
      assert.equal(outcome.deepSave.ok, false, 'a 30,000-deep value is refused');
      assert.ok(outcome.deepSave.error.length > 0 && !outcome.deepSave.error.includes('not found'), outcome.deepSave.error);
      assert.deepEqual(outcome.loneSave, { ok: true, value: null });
      assert.equal(outcome.title, 'Half a pair \ufffd here');
      assert.deepEqual(outcome.normalSave, { ok: true, value: null });
      const notebook = join(program.testDir, 'notebook');
      assert.ok(markdownFiles(notebook).some((path) => readFileSync(path, 'utf8').includes(' saved normally')));
    });
  });
});
