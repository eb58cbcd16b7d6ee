// Saves sent at once reach the disk in the order the page sent them: each way a save travels
// (the bridge's memory file, written on a thread of the web process; a message of JSON text; a
// message of values) takes its own time, and the program writes no save older than one it has
// written. Fifty saves in flight, then the notebook read back: the last one sent is on disk.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { waitForWelcomeNotebook } from './pageActions.mjs';

const SAVES = 50;

// How each way sends a document from the page, by name; `null`: every way in turn, so that
// the large way and the message ways overtake each other.
const WAYS = [
  ['the bridge (a memory file of the document text)', 'bridge'],
  ['the bridge with the text in UTF-8 pieces', 'pieces'],
  ['a message of JSON text', 'json'],
  ['a message of values', 'values'],
  ['all of them in turn', null],
];

h.endToEnd('end-to-end tests of saves in flight at once', (display) => {
  describe('fifty saves started at once', () => {
    const program = h.useProgram(display);

    test('leave the last one sent on disk, by each way the page sends one', async () => {
      const { session, testDir } = program;
      await waitForWelcomeNotebook(session);
      for (const [index, [way, send]] of WAYS.entries()) {
        const tag = `order${index}`;
        const answer = await session.executeAsync(
          `const [count, tag, ways, send, done] = arguments;
           (async () => {
             const base = await window.quorvale.load();
             const core = window.__VELLUMRY__;
             const by = {
               bridge: (doc) => window.quorvale.save(JSON.stringify(doc)),
               pieces: (doc) => {
                 const bytes = new TextEncoder().encode(JSON.stringify(doc));
                 const half = bytes.length >> 1;
                 return window.quorvale.save([bytes.subarray(0, half), bytes.subarray(half)]);
               },
               json: (doc) => core.invokeJson('vault_save', 'data', JSON.stringify(doc)),
               values: (doc) => core.invoke('vault_save', { data: doc }),
             };
             const sends = (send === null ? ways : [send]).map((name) => by[name]);
             const saves = [];
             for (let round = 0; round < count; round += 1) {
               // Each save's note is a new edit of it, and longer: an earlier document differs from a later one.
               const doc = { ...base, notes: [{ ...base.notes[0], editId: tag + '-' + round, updatedAt: base.notes[0].updatedAt + round + 1,
                 body: tag + ' round ' + round + ' ' + 'x'.repeat(round * 997) }, ...base.notes.slice(1)] };
               saves.push(sends[round % sends.length](doc));
             }
             const results = await Promise.allSettled(saves);
             const failed = results.filter((result) => result.status === 'rejected').map((result) => String(result.reason));
             const body = (await window.quorvale.load()).notes.find((note) => note.id === base.notes[0].id).body;
             return { failed, last: body.slice(0, body.indexOf(' x')) };
           })().then(done, (error) => done({ error: String(error) }));`,
          [SAVES, tag, WAYS.map(([, code]) => code).filter(Boolean), send],
        );
        assert.equal(answer.error, undefined, way);
        assert.deepEqual(answer.failed, [], way);
        assert.equal(answer.last, `${tag} round ${SAVES - 1}`, `${way}: the notebook holds the last save sent`);
        const file = noteFileWith(join(testDir, 'notebook'), `${tag} round `);
        assert.ok(file && readFileSync(file, 'utf8').includes(`${tag} round ${SAVES - 1} `), `${way}: the note file too`);
      }
    });
  });
});
