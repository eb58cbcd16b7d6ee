// The read view in the real program: a ticked task reaches the note file, a diagram is
// drawn by the lazily loaded chunks under the application scheme and its page policy, the
// worker that parses long notes runs there and writes stretches as HTML, and the find bar
// marks its matches with the engine's own custom highlights.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { click, newNote } from './pageActions.mjs';

h.endToEnd('end-to-end tests of the read view', (display) => {
  describe('the read view in the program', () => {
    const program = h.useProgram(display);

    test('a ticked task reaches the file and a diagram is drawn from the lazy chunk', async () => {
      const notebook = join(program.testDir, 'notebook');
      const marker = 'e2e task ' + Date.now();
      const body = `- [ ] ${marker}\n\n\`\`\`mermaid\nflowchart LR\n  Alpha --> Beta\n\`\`\`\n`;
      await newNote(program.session, body);
      await h.waitFor('the note on disk', () => noteFileWith(notebook, `- [ ] ${marker}`));
      await click(program.session, 'button', 'Read');

      await h.waitFor('the task box', () =>
        program.session.execute(`const box = document.querySelector('.prose input[type=checkbox]');
          if (!box || box.disabled) return false;
          box.click();
          return true;`),
      );
      await h.waitFor('the ticked task in the note file', () => noteFileWith(notebook, `- [x] ${marker}`));

      const drawing = await h.waitFor('the drawn diagram', () =>
        program.session.execute(`const canvas = document.querySelector('.note-diagram .diagram-canvas');
          if (!canvas || !canvas.querySelector('svg')) return false;
          return {
            text: canvas.textContent,
            forbidden: canvas.querySelectorAll('a, image, foreignObject, script, style').length,
            error: document.querySelector('.diagram-error')?.textContent ?? '',
            scheme: location.protocol,
          };`),
      );
      assert.match(drawing.text, /Alpha[\s\S]*Beta/);
      assert.equal(drawing.forbidden, 0);
      assert.equal(drawing.error, '');
      assert.equal(drawing.scheme, 'vellumry:');
    });

    test('the worker that parses long notes starts and answers under the application scheme', async () => {
      // Without it a long note is still shown whole, parsed on the page: only asking it directly tells.
      const answer = await program.session.executeAsync(`const done = arguments[arguments.length - 1];
        const named = (pattern) => (code) => pattern.exec(code)[0];
        const entry = document.querySelector('script[type=module]').src;
        const text = (url) => fetch(url).then((response) => response.text());
        // The main area starts the worker ahead of need: its address is in the entry script.
        text(entry)
          .then(named(/read\\.worker-[\\w-]+\\.js/))
          .then((name) => {
            const worker = new Worker(new URL(name, entry), { type: 'module' });
            worker.onerror = (event) => done({ error: event.message || 'the worker failed' });
            // Asked for a tree, then for HTML, as the read view asks for stretches far from the screen.
            const answers = [];
            worker.onmessage = ({ data }) => {
              answers.push(data);
              if (answers.length === 1) {
                worker.postMessage({ generation: 2, text: '- [ ] task [[Plan]]\\n\\n> [!tip] Hint\\n', from: 0, html: true });
                return;
              }
              worker.terminate();
              const [read, written] = answers;
              done({ from: read.from, to: read.to, first: read.tree.children[0]?.tagName, closed: read.closed, html: written.html });
            };
            // Warmed first, as the main area's waiting worker is.
            worker.postMessage('warm-up');
            worker.postMessage({ generation: 1, text: '# Head &amp; more\\n\\nText\\n', from: 0 });
          })
          .catch((error) => done({ error: String(error) }));`);
      const { html, ...read } = answer;
      assert.deepEqual(read, { from: 0, to: 24, first: 'h1', closed: true });
      assert.match(html, /^<ul class="contains-task-list">.*data-note="Plan".*<aside class="callout callout-tip".*<svg /s);
    });

    test('the find bar marks its matches with custom highlights', async () => {
      const marker = 'e2e find ' + Date.now();
      // The bold and the linked parts are text nodes of their own; all three are found.
      const body = `# ${marker}\n\nOne Needle here.\n\nTwo **needles** there.\n\nThree [NEEDLE](https://example.com) links.\n`;
      await newNote(program.session, body);
      await click(program.session, 'button', 'Read');
      await h.waitFor('the rendered note', () =>
        program.session.execute(`return document.querySelector('.document-content .prose')?.textContent.includes(arguments[0]) ?? false;`, [
          'Three NEEDLE links',
        ]),
      );

      // Ctrl+F as the workspace receives it from the keyboard.
      await h.waitFor('the find bar', () =>
        program.session.execute(`if (!document.querySelector('.find-bar')) {
            window.dispatchEvent(new KeyboardEvent('keydown', { key: 'f', code: 'KeyF', ctrlKey: true, bubbles: true, cancelable: true }));
          }
          const input = document.querySelector('.find-bar input');
          return !!input && document.activeElement === input;`),
      );
      await h.waitFor('the query in the find bar', () =>
        program.session.execute(`return document.execCommand('insertText', false, 'needle');`),
      );

      const marked = await h.waitFor('the highlighted matches', () =>
        program.session.execute(`const count = document.querySelector('.find-count')?.textContent ?? '';
          if (typeof CSS === 'undefined' || !CSS.highlights) return { count, registry: false };
          const all = CSS.highlights.get('vellumry-find');
          if (!all || all.size === 0) return false;
          // Static or live, a marked range's text is read through a live range over its ends.
          const text = (marked) => {
            const range = document.createRange();
            range.setStart(marked.startContainer, marked.startOffset);
            range.setEnd(marked.endContainer, marked.endOffset);
            return range.toString();
          };
          return {
            count,
            registry: true,
            size: CSS.highlights.size,
            texts: [...all].map(text),
            current: [...(CSS.highlights.get('vellumry-find-current') ?? [])].map(text),
          };`),
      );
      assert.equal(marked.registry, true, 'the engine offers a highlight registry');
      assert.equal(marked.count, '1 of 3');
      assert.ok(marked.size > 0);
      assert.deepEqual(marked.texts.sort(), ['NEEDLE', 'Needle', 'needle']);
      assert.deepEqual(marked.current, ['Needle']);
    });
  });
});
