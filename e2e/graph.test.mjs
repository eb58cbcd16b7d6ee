// The link graph in the real program: its worker loads from the application scheme under
// the page's policy, and the layout moves although the hidden window draws no frames.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { waitForWelcomeNotebook } from './pageActions.mjs';

h.endToEnd('end-to-end tests of the link graph', (display) => {
  describe('the graph in the program', () => {
    const program = h.useProgram(display);

    test('the graph worker runs from the application scheme', async () => {
      await program.session.waitForBridge();
      const answer = await program.session.executeAsync(
        `const done = arguments[arguments.length - 1];
        (async () => {
          const bundle = document.querySelector('script[type="module"]').src;
          const name = (await (await fetch(bundle)).text()).match(/graph\\.worker-[\\w-]+\\.js/)[0];
          const url = new URL(name, bundle).href;
          const worker = new Worker(url, { type: 'module' });
          const positions = new Float32Array([0, 0, 0, 0, 5, 5]);
          const reply = new Promise((resolve, reject) => {
            worker.onmessage = (event) => resolve(Array.from(event.data.positions));
            worker.onerror = (event) => reject(new Error('worker error: ' + event.message));
            setTimeout(() => reject(new Error('no answer from the worker')), 10000);
          });
          worker.postMessage({ type: 'init', data: { positions: positions.slice(), degrees: new Uint32Array(3), links: new Uint32Array([0, 1]) } });
          worker.postMessage({ type: 'step', alpha: 1, physics: { center: 1, repel: 1, link: 1, distance: 70 }, pin: null, release: null, positions }, [positions.buffer]);
          const moved = await reply;
          worker.terminate();
          return { url, moved };
        })().then(done, (error) => done({ thrown: String(error) }));`,
      );
      assert.equal(answer.thrown, undefined, answer.thrown);
      assert.match(answer.url, /^vellumry:\/\/localhost\/assets\/graph\.worker-[\w-]+\.js$/);
      assert.equal(answer.moved.length, 6);
      assert.ok(answer.moved.every(Number.isFinite));
      assert.notDeepEqual(answer.moved, [0, 0, 0, 0, 5, 5], 'the step moved the nodes');
    });

    test('a graph of 401 notes keeps laying out in the program', async () => {
      // A notebook large enough for the worker, saved and then loaded by the page. The page
      // writes the welcome notebook only after its first paint, so wait for it first.
      await waitForWelcomeNotebook(program.session);
      const saved = await program.session.executeAsync(
        `const done = arguments[arguments.length - 1];
        (async () => {
          const doc = await window.quorvale.load();
          const now = Date.now();
          const notes = Array.from({ length: 401 }, (_, i) => ({
            id: '00000000-0000-4000-8000-' + i.toString(16).padStart(12, '0'),
            editId: 'graph-' + i, title: 'Graph note ' + i, folder: 'Graph', favorite: false,
            body: i > 0 ? '[[Graph note ' + Math.floor(i / 2) + ']]' : '',
            createdAt: now, updatedAt: now, deletedAt: null,
          }));
          await window.quorvale.save(JSON.stringify({ notes, settings: { ...doc.settings, selectedId: notes[0].id } }));
          return true;
        })().then(done, (error) => done({ thrown: String(error) }));`,
      );
      assert.equal(saved, true, JSON.stringify(saved));
      await program.session.refresh();
      await program.session.waitForBridge();
      await h.waitFor('the saved notes in the list', () =>
        program.session.execute(`return document.querySelectorAll('.note-card').length > 0;`),
      );
      await program.session.execute(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'g', ctrlKey: true, bubbles: true }));`);
      await h.waitFor('the graph with its counts', () =>
        program.session.execute(`const count = document.querySelector('.graph-count');
          return count !== null && count.textContent === '401 notes · 400 links';`),
      );
      const places = () =>
        program.session.execute(`return [...document.querySelectorAll('.graph-labels span')]
          .map((span) => span.style.transform).join('|');`);
      // The test window is never shown, so the page is 0 pixels wide: give the canvas a size,
      // then rebuild the model (a filter change) so that the view measures it again.
      await program.session.execute(`const wrap = document.querySelector('.graph-canvas-wrap');
        wrap.style.position = 'fixed';
        wrap.style.left = '0px';
        wrap.style.top = '0px';
        wrap.style.width = '800px';
        wrap.style.height = '600px';
        [...document.querySelectorAll('.graph-filter-panel label')]
          .find((label) => label.textContent === 'Tags').querySelector('input').click();`);
      await h.waitFor('the selected note labelled on the canvas', async () => {
        const shown = await program.session.execute(`const span = document.querySelector('.graph-labels span');
          return span !== null && span.style.display !== 'none' && document.querySelector('.graph-view canvas').width === 800;`);
        return shown;
      });
      const first = await places();
      await h.waitFor('the layout to move', async () => (await places()) !== first);
      const later = await places();
      await h.waitFor('the layout to keep moving', async () => (await places()) !== later);
    });
  });
});
