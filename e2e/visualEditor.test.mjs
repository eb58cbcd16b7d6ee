// The visual editor in the real program: a note holding every kind of Markdown the editor
// keeps raw is opened in Visual and stays byte for byte on disk; one typed character changes
// only its own paragraph in the note file.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { click, newNote, waitForSaved } from './pageActions.mjs';

h.endToEnd('end-to-end tests of the visual editor', (display) => {
  describe('the visual editor in the program', () => {
    const program = h.useProgram(display);

    test('keeps every preserved kind byte for byte and rewrites only the edited paragraph', async () => {
      const notebook = join(program.testDir, 'notebook');
      const marker = 'e2e visual ' + Date.now();
      const body =
        [
          `# ${marker}`,
          'Intro   with  spaces and a trailing break  \nsecond line',
          '> [!warning]- Folded\n> callout body',
          '```mermaid\nflowchart LR\n  A --> B\n```',
          '```js title="x.js"\nconst a = 1;\n```',
          '<div class="raw">\n  <b>html</b>\n</div>',
          'Inline <kbd>Ctrl</kbd>, ![img](pic.png), a note[^1] and [[Plan|the plan]].',
          '[ref]: https://example.com "Title"',
          '[^1]: The footnote.',
          '- [x] done\n- [ ] open',
          '| a | b |\n|:--|--:|\n| 1 | 2 |',
          'Last paragraph',
        ].join('\n\n\n') + '\n';
      await newNote(program.session, body);
      const file = await h.waitFor('the note on disk', () => noteFileWith(notebook, 'Last paragraph'));
      await waitForSaved(program.session);
      const before = readFileSync(file);

      await click(program.session, 'button', 'Visual');
      const shown = await h.waitFor('the visual editor', () =>
        program.session.execute(`const root = document.querySelector('.wordgard-host .ProseMirror');
          if (!root) return false;
          return {
            preserved: root.querySelectorAll('.markdown-preserved').length,
            tokens: root.querySelectorAll('.markdown-token').length,
            wiki: root.querySelector('.wiki-link')?.getAttribute('data-note'),
            tasks: root.querySelectorAll('li[data-task=true]').length,
            hint: document.querySelector('.visual-hint') !== null,
          };`),
      );
      assert.deepEqual(shown, { preserved: 6, tokens: 4, wiki: 'Plan', tasks: 2, hint: true });
      // A rewrite on opening would also show in the last check, which expects only the edit.
      await waitForSaved(program.session);
      assert.ok(readFileSync(file).equals(before), 'opening the note in Visual leaves its file untouched');

      await h.waitFor('a typed character', () =>
        program.session.execute(`const paragraph = [...document.querySelectorAll('.ProseMirror p')]
            .find((p) => p.textContent === 'Last paragraph');
          if (!paragraph) return false;
          const editor = paragraph.closest('.ProseMirror');
          editor.focus();
          const range = document.createRange();
          range.setStart(paragraph.firstChild, paragraph.firstChild.length);
          range.collapse(true);
          getSelection().removeAllRanges();
          getSelection().addRange(range);
          return document.execCommand('insertText', false, '!');`),
      );
      const expected = before.toString('utf8').replace('\n\n\nLast paragraph', '\n\nLast paragraph!');
      await h.waitFor('the edited paragraph in the note file', () => readFileSync(file, 'utf8') === expected);
    });
  });
});
