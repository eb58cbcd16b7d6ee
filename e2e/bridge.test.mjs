// The command bridge of the real program, driven through WebKitWebDriver: the page calls
// window.quorvale exactly as the front end does.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';

const notAvailableYet = (answer) => !answer.ok && / not available in this build yet\./.test(answer.error);

h.endToEnd('end-to-end tests of the program', (display) => {
  describe('the running program', () => {
    const program = h.useProgram(display);

    test('window commands act on the notebook window and agree on its state', async () => {
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: false });
      // Maximising is applied by GTK later; the answer follows the state that was asked for.
      assert.deepEqual(await program.session.bridge('windowControls.toggleMaximize'), { ok: true, value: null });
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: true });
      assert.deepEqual(await program.session.bridge('windowControls.toggleMaximize'), { ok: true, value: null });
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: false });
      assert.deepEqual(await program.session.bridge('windowControls.minimize'), { ok: true, value: null });
      // No mouse button is held, so the drag does nothing, and says so by answering null.
      assert.deepEqual(await program.session.invoke('window_drag', { ignored: 1 }), { ok: true, value: null });
      assert.equal((await program.session.windowHandles()).length, 1);
    });

    test('names are matched exactly and arguments are checked before any body runs', async () => {
      for (const name of ['vault_Load', 'vault_load ', 'vault_loa', '']) {
        const answer = await program.session.invoke(name);
        assert.equal(answer.ok, false, name);
        assert.match(answer.error, /not found/, name);
      }
      const negative = await program.session.invoke('sticky_edit', { body: 'x', seq: -1 });
      assert.match(negative.error, /"seq" of the command sticky_edit has an invalid value/);
      // Arguments that pass reach the body, whose caller check refuses the notebook window.
      // A page's numbers are doubles, so the largest whole number it can send exactly is 2^53 - 1.
      for (const seq of ['0', '9007199254740991']) {
        const answer = await program.session.executeAsync(
          `const done = arguments[arguments.length - 1];
           window.__VELLUMRY__.invoke('sticky_edit', JSON.parse('{"body":"x","seq":' + arguments[0] + '}'))
             .then(() => done('resolved'), (error) => done(error));`,
          [seq],
        );
        assert.equal(answer, 'Untrusted sticky note request.', `seq ${seq}`);
      }
      const status = await program.session.bridge('updates.status');
      assert.equal(status.ok, true);
      assert.equal(status.value.version, '1.3.3');
    });

    test('a notebook handed over the large way is the same save and load as a message, and only those go that way', async () => {
      // The web process module carries these calls: the page's own scheme is never asked.
      await program.session.execute(
        `const fetched = (window.__fetchedCalls = []);
         const fetchOfPage = window.fetch;
         window.fetch = (address, init) => (fetched.push(String(address)), fetchOfPage(address, init));
         return true;`,
      );
      const posted = (cmd, name, text) =>
        program.session.executeAsync(
          `const [cmd, name, text, done] = arguments;
           window.__VELLUMRY__.invokeLarge(cmd, name, text).then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
          [cmd, name, text],
        );
      // The welcome notebook is written after the first paint: wait for it, then add a note.
      await h.waitFor('the welcome notebook saved', async () => (await program.session.bridge('load')).value?.notes?.length > 0);
      const stored = (await program.session.bridge('load')).value;
      const note = {
        ...stored.notes[0],
        id: '0badcafe-0000-4000-8000-000000000001',
        title: 'Posted «ü»',
        body: 'posted body\n',
        editId: 'posted-1',
      };
      const document = { notes: [...stored.notes, note], settings: stored.settings };
      assert.deepEqual(await posted('vault_save', 'data', JSON.stringify(document)), { ok: true, value: null });
      const loaded = await posted('vault_load', null);
      assert.equal(loaded.ok, true);
      assert.deepEqual(loaded.value, (await program.session.bridge('load')).value);
      assert.deepEqual(loaded.value.notes.find((n) => n.id === note.id)?.title, 'Posted «ü»');
      assert.equal(loaded.value.notes.length, document.notes.length);
      // The same text as UTF-8 bytes in pieces, one of them ending inside a character.
      const bytesNote = { ...note, body: 'posted as bytes «ü»\n', editId: 'posted-2' };
      const inPieces = (text) =>
        program.session.executeAsync(
          `const [text, done] = arguments;
           const bytes = new TextEncoder().encode(text);
           const at = bytes.indexOf(0xc2) + 1;
           window.__VELLUMRY__.invokeLarge('vault_save', 'data', [bytes.subarray(0, at), bytes.subarray(at)])
             .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error }));`,
          [text],
        );
      const bytesText = JSON.stringify({ ...document, notes: [...stored.notes, bytesNote] });
      assert.deepEqual(await inPieces(bytesText), { ok: true, value: null });
      const reloaded = (await program.session.bridge('load')).value;
      assert.equal(reloaded.notes.find((n) => n.id === note.id)?.body, 'posted as bytes «ü»\n');
      assert.deepEqual(await inPieces('{"notes":'), { ok: false, error: 'The request could not be read.' });
      // The same refusals as a message.
      assert.deepEqual(await posted('vault_save', 'data', '{"notes":[]}'), { ok: false, error: 'Invalid notebook.' });
      assert.deepEqual(await posted('vault_save', 'data', '{"notes":'), { ok: false, error: 'The request could not be read.' });
      // Any other command is refused on this path (a message would have answered it).
      assert.deepEqual(await posted('vault_security', null), { ok: false, error: 'The command vault_security cannot be posted.' });
      assert.deepEqual(
        await program.session.execute(`return { fetched: window.__fetchedCalls, module: typeof window.__VELLUMRY_LARGE_CALL__ };`),
        { fetched: [], module: 'undefined' },
      );
      // The token never reaches the page's scripts, and a post to the page's scheme is refused.
      const bare = await program.session.executeAsync(
        `const done = arguments[arguments.length - 1];
         fetch('/.bridge/call', { method: 'POST', headers: { 'X-Vellumry-Command': 'vault_save' }, body: '{}' })
           .then((response) => done({ status: response.status, token: typeof window.__VELLUMRY_CALL_TOKEN__ }), (error) => done({ error: String(error) }));`,
      );
      assert.deepEqual(bare, { status: 410, token: 'undefined' });
    });

    test('no body a page posts to its own scheme can end the program, and calls go on answering', async () => {
      // A page script that replaces fetch and makes the web process module decline a call (a
      // built-in is never taken that way) sees no token: nothing is posted with it.
      const leaked = await program.session.executeAsync(
        `const done = arguments[arguments.length - 1];
         const fetchOfPage = window.fetch;
         const tokens = [];
         window.fetch = (address, init) => {
           const token = init && init.headers && init.headers['X-Vellumry-Token'];
           if (token) tokens.push(token);
           return fetchOfPage(address, init);
         };
         window.__VELLUMRY__.invokeLarge('shell:event.listen', null).then(() => 'answered', () => 'answered')
           .then(() => { window.fetch = fetchOfPage; done(tokens); });`,
      );
      assert.deepEqual(leaked, []);
      const outcomes = await program.session.executeAsync(
        `const [token, done] = [arguments[0], arguments[arguments.length - 1]];
         const json = new TextEncoder().encode('{}');
         const form = new FormData();
         form.append('text', 'x');
         form.append('file', new Blob([json]), 'a.json');
         const bodies = {
           blob: () => new Blob([json], { type: 'application/json' }),
           emptyBlob: () => new Blob([]),
           file: () => new File([json], 'call.json'),
           formData: () => form,
           textFormData: () => { const only = new FormData(); only.append('a', 'b'); return only; },
           urlSearchParams: () => new URLSearchParams({ a: 'b' }),
           stream: () => new ReadableStream({ start(c) { c.enqueue(json); c.close(); } }),
           arrayBuffer: () => json.buffer.slice(0),
           dataView: () => new DataView(json.buffer.slice(0)),
           bytes: () => json,
           text: () => '{}',
           empty: () => '',
           none: () => undefined,
         };
         (async () => {
           const outcomes = {};
           for (const [name, body] of Object.entries(bodies)) {
             const init = { method: 'POST', headers: { 'X-Vellumry-Token': token, 'X-Vellumry-Command': 'vault_load' }, duplex: 'half' };
             const value = body();
             if (value !== undefined) init.body = value;
             outcomes[name] = await fetch('/.bridge/call', init).then((response) => response.status, (error) => 'refused: ' + error.name);
           }
           return outcomes;
         })().then(done, (error) => done({ failed: String(error) }));`,
        [leaked[0] ?? 'f'.repeat(64)],
      );
      for (const [name, outcome] of Object.entries(outcomes)) {
        assert.ok(typeof outcome === 'number' ? outcome >= 400 : outcome.startsWith('refused: '), `${name}: ${outcome}`);
      }
      assert.equal(Object.keys(outcomes).length, 13, JSON.stringify(outcomes));
      // The program is alive and answers, a whole notebook's call included.
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: false });
      const loaded = await program.session.executeAsync(
        `const done = arguments[arguments.length - 1];
         window.__VELLUMRY__.invokeLarge('vault_load', null).then((value) => done(value === null || Array.isArray(value.notes)), (error) => done(String(error)));`,
      );
      assert.equal(loaded, true);
    });

    test('an answer carries every character a note holds, escapes and characters beyond the BMP included', async () => {
      await h.waitFor('the welcome notebook saved', async () => (await program.session.bridge('load')).value?.notes?.length > 0);
      const stored = (await program.session.bridge('load')).value;
      const text = 'quote " backslash \\ tab \t bell \u0007 lines \u2028 \u2029 é ✓ 😀 𝄞 end';
      const note = { ...stored.notes[0], id: '0badcafe-0000-4000-8000-0000000000e5', title: text, body: `${text}\n`, editId: 'escapes-1' };
      const saved = await program.session.bridge('save', JSON.stringify({ notes: [...stored.notes, note], settings: stored.settings }));
      assert.deepEqual(saved, { ok: true, value: null });
      const loaded = (await program.session.bridge('load')).value.notes.find((n) => n.id === note.id);
      assert.equal(loaded?.title, text);
      assert.equal(loaded?.body, `${text}\n`);
    });

    test('a page cannot leave the application: the navigation is refused and the page keeps its bridge', async () => {
      const page = await program.session.url();
      await program.session.execute("setTimeout(() => location.assign('https://example.com/away'), 0);");
      const opened = join(program.testDir, 'opened.txt');
      await h.waitFor(
        'the address handed to the browser',
        () => existsSync(opened) && readFileSync(opened, 'utf8').includes('https://example.com/away'),
      );
      await sleep(300);
      assert.equal(await program.session.url(), page);
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: false });
    });

    test('a reload locks the notebook', async (t) => {
      const enabled = await program.session.bridge('enableEncryption', 'a long enough vault password', {
        notes: [],
        settings: { theme: 'light' },
      });
      const before = await program.session.url();
      await program.session.refresh();
      await program.session.waitForBridge();
      assert.equal(await program.session.url(), before);
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: false });
      if (notAvailableYet(enabled)) {
        t.skip(`an encrypted notebook is needed to see the lock: ${enabled.error}`);
        return;
      }
      assert.equal(enabled.ok, true, enabled.error);
      assert.deepEqual(await program.session.bridge('load'), { ok: false, error: 'VAULT_LOCKED' });
    });

    test('a second launch brings the running copy forward and ends with 0', async () => {
      const second = h.launchAgain(program.env, ['--a-switch', 'some-file.md']);
      assert.equal(second.signal, null, 'the second copy did not end by itself');
      assert.equal(second.code, 0, second.stderr);
      assert.equal((await program.session.windowHandles()).length, 1);
      // The running copy answers as before; in test mode its window stays hidden.
      assert.deepEqual(await program.session.bridge('windowControls.maximized'), { ok: true, value: false });
      assert.equal(await program.session.execute('return document.visibilityState;'), 'hidden');
    });
  });

  describe('closing the notebook window', () => {
    test('window_close closes the window and the program ends', async () => {
      const program = await h.startProgram(display());
      const pid = h.programPid(program.driverChild.pid);
      assert.ok(pid, 'the program was found');
      // The window may be gone before the driver hears back from the page: the call's own
      // answer is checked by the unit tests, here only that the window and program end.
      await program.session.execute('window.quorvale.windowControls.close(); return true;').catch(() => {});
      await h.waitFor('the program to end', () => !h.isRunning(pid), 5000);
    });
  });
});
