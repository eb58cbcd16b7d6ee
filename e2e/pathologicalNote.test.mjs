// A note whose Markdown would keep a parser busy for minutes (70,000 ">" and a word), the
// selected note of its notebook, so that every start opens it in its remembered view: the
// page must answer at each start, in Read and in Visual, and show the note as written.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { waitForWelcomeNotebook } from './pageActions.mjs';

const BODY = '>'.repeat(70_000) + ' x';

// What each view shows of the note once the page has opened it.
const SHOWN = {
  read: `const prose = document.querySelector('.document-content .prose[data-shown="all"]');
    return prose?.querySelector('.read-as-written-note')?.textContent ?? null;`,
  visual: `const block = document.querySelector('.wordgard-host:not([aria-busy]) .markdown-preserved');
    return block ? block.querySelector('.preserved-label').textContent : null;`,
};

// The page's turn: a message posted now comes back once the page is free again.
const TURN = `const done = arguments[arguments.length - 1];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => done(true);
  channel.port2.postMessage(null);`;

async function openedAnswering(session, view) {
  const shown = await h.waitFor(`the note shown in ${view}`, () => session.execute(SHOWN[view]));
  assert.equal(await session.executeAsync(TURN), true);
  return shown;
}

h.endToEnd('end-to-end tests of a note too complex to format', (display) => {
  describe('a remembered note too complex to format', () => {
    for (const view of ['read', 'visual']) {
      test(`starts with a page that answers, in ${view}`, async () => {
        const first = await h.startProgram(display());
        let again;
        try {
          await waitForWelcomeNotebook(first.session);
          const saved = await first.session.executeAsync(
            `const [body, view, done] = arguments;
            (async () => {
              const doc = await window.quorvale.load();
              const now = Date.now();
              const note = {
                id: '00000000-0000-4000-8000-00000000c0de', editId: 'deep', title: 'Deep quotes', folder: 'Notes',
                favorite: false, body, createdAt: now, updatedAt: now, deletedAt: null,
              };
              await window.quorvale.save(JSON.stringify({ notes: [...doc.notes, note], settings: { ...doc.settings, selectedId: note.id, view, openIn: 'last' } }));
              return true;
            })().then(done, (error) => done(String(error && error.message)));`,
            [BODY, view],
          );
          assert.equal(saved, true, String(saved));
          // The page starts again on the saved notebook, then the whole program does.
          await first.session.refresh();
          await first.session.waitForBridge();
          const shown = await openedAnswering(first.session, view);
          assert.ok(shown.length > 0);
          await h.closeProgram(first);

          again = await h.startProgram(display(), [], { testDir: first.testDir });
          assert.equal(await openedAnswering(again.session, view), shown);
          // Shown as written, never changed: the file still holds the note whole.
          const file = noteFileWith(join(first.testDir, 'notebook'), '>>>>>>>>');
          assert.ok(file, 'the note file is in the notebook');
          assert.ok(readFileSync(file, 'utf8').includes(BODY));
        } finally {
          await (again ?? first).session.end();
        }
      });
    }
  });
});
