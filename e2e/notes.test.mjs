// The front end in the real program: the page loads from the embedded assets, and what
// the user types lands in a note file on disk.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';

function markdownFiles(folder) {
  const found = [];
  const stack = [folder];
  while (stack.length) {
    const current = stack.pop();
    for (const entry of readdirSync(current, { withFileTypes: true })) {
      const path = join(current, entry.name);
      if (entry.isDirectory()) stack.push(path);
      else if (entry.isFile() && entry.name.endsWith('.md')) found.push(path);
    }
  }
  return found;
}

h.endToEnd('end-to-end tests of the front end', (display) => {
  describe('the notebook page in the program', () => {
    const program = h.useProgram(display);

    test('loads its bundle, style sheet and bridge from the application scheme', async () => {
      assert.equal(await program.session.url(), 'vellumry://localhost/index.html');
      const page = await program.session.execute(`return {
        frozen: Object.isFrozen(window.quorvale) && Object.isFrozen(window.quorvale.windowControls),
        rendered: document.getElementById('root').childElementCount > 0,
        styled: [...document.styleSheets].some((sheet) =>
          sheet.href && sheet.href.startsWith('vellumry://localhost/assets/') && sheet.cssRules.length > 0),
        csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
      };`);
      assert.equal(page.frozen, true);
      assert.equal(page.rendered, true, 'the module script ran under the page policy');
      assert.equal(page.styled, true, 'the style sheet applied under the page policy');
      assert.match(page.csp, /^default-src 'self'; script-src 'self';/);
    });

    test('a new note typed into the source editor is saved as a Markdown file', async () => {
      const notebook = join(program.testDir, 'notebook');
      // The welcome notebook is written on first run.
      await h.waitFor('the welcome notebook on disk', () => markdownFiles(notebook).length > 0);

      const text = 'Typed through the real program ' + Date.now();
      await h.waitFor('the new-note button', () =>
        program.session.execute(`const button = [...document.querySelectorAll('button')]
            .find((b) => b.textContent.includes('New note'));
          if (!button) return false;
          button.click();
          return true;`),
      );
      await h.waitFor('the source editor', () =>
        program.session.execute(`const editor = document.querySelector('.cm-content');
          if (!editor) return false;
          editor.focus();
          return document.execCommand('insertText', false, arguments[0]);`, [text]),
      );
      const file = await h.waitFor('the typed text in a note file', () =>
        markdownFiles(notebook).find((path) => readFileSync(path, 'utf8').includes(text)),
      );
      assert.match(readFileSync(file, 'utf8'), /^---\n/, 'the note file starts with its front matter');
    });
  });
});
