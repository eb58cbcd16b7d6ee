// The sync dialog in the real program against a sync service on http loopback that stops
// answering: a pass whose manifest trickles or never comes ends with a sentence within the
// 20 s time-out (plus one second), and the next pass runs; the device approval does the same.
// Then a hostile one: a gigabyte manifest, a vault that lost a note, words of its own.
import assert from 'node:assert/strict';
import { webcrypto } from 'node:crypto';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import { click, fill, newNote, openSettings, text, typeInto, waitForSaved } from './pageActions.mjs';
import { flood, startLoopbackSyncService, trickle } from '../tests/servers/fake-sync-vault.mjs';

const TIME_OUT_MS = 20_000;
const secret = (seed) => Buffer.alloc(32, seed).toString('base64url');
const token = secret(5);
const kitFor = (endpoint) =>
  `qn1.${Buffer.from(JSON.stringify({ endpoint, token, vaultId: '6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e30', key: secret(6) })).toString('base64url')}`;

async function pasteKit(session, kit) {
  await h.waitFor('the kit field', () =>
    session.execute(
      `const field = document.querySelector('#paste-kit');
       if (!field) return false;
       Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(field, arguments[0]);
       field.dispatchEvent(new Event('input', { bubbles: true }));
       return true;`,
      [kit],
    ),
  );
}

// A loopback sync service; `pick(path)` may answer a function that takes the request (and
// may never answer it), or null for the protocol's answer.
function startService(pick) {
  return startLoopbackSyncService({
    token,
    answer: (req, res) => {
      const how = pick(req.url.replace(/^\/api\/sync\/vaults\/[^/]+/, ''));
      how?.(res);
      return how !== null;
    },
  });
}

async function connect(session, origin) {
  await openSettings(session);
  await click(session, '.settings-row', 'Free sync');
  await pasteKit(session, kitFor(origin));
  await click(session, '.paste-kit-form button', 'Connect this device');
  await h.waitFor('the connected layout', () => session.execute("return !!document.querySelector('.connected-banner');"), 60_000);
}

// The body of a stored note, opened with the kit's key as another device would.
const storedBody = async (id, payload) => (await opened(id, payload)).body;

// A note sealed with the kit's key, as another device would store it.
async function seal(note) {
  const key = await webcrypto.subtle.importKey('raw', Buffer.alloc(32, 6), 'AES-GCM', false, ['encrypt']);
  const iv = webcrypto.getRandomValues(new Uint8Array(12));
  const sealed = await webcrypto.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData: Buffer.from(note.id) },
    key,
    Buffer.from(JSON.stringify(note)),
  );
  return { iv: Buffer.from(iv).toString('base64url'), ciphertext: Buffer.from(sealed).toString('base64url') };
}

// A stored note, opened with the kit's key.
async function opened(id, payload) {
  const key = await webcrypto.subtle.importKey('raw', Buffer.alloc(32, 6), 'AES-GCM', false, ['decrypt']);
  const plain = await webcrypto.subtle.decrypt(
    { name: 'AES-GCM', iv: Buffer.from(payload.iv, 'base64url'), additionalData: Buffer.from(id) },
    key,
    Buffer.from(payload.ciphertext, 'base64url'),
  );
  return JSON.parse(Buffer.from(plain).toString('utf8'));
}

// The notes the program last saved.
const savedNotes = (session) =>
  session.executeAsync(`const done = arguments[arguments.length - 1];
    window.quorvale.load().then((doc) => done(doc ? doc.notes : null), () => done(null));`);

// The id of the stored note whose body holds the text, once the service holds one.
async function storedIdWith(stored, fragment) {
  for (const [id, note] of stored) if ((await storedBody(id, note.payload)).includes(fragment)) return id;
  return undefined;
}

const enabled = (session, selector, label) =>
  session.execute(
    `return [...document.querySelectorAll(arguments[0])].some((b) => b.textContent.trim().includes(arguments[1]) && !b.disabled);`,
    [selector, label],
  );

h.endToEnd('end-to-end tests of sync against a service that stops answering', (display) => {
  describe('sync requests that never end', () => {
    const program = h.useProgram(display);
    let service;
    // How the service treats the next matching requests: null answers them, 'silent' never
    // answers, 'trickle' sends the headers and then a blank every 2 s.
    const misbehave = { manifest: null, joins: null };
    const asked = (line) => service.requests.filter((request) => request === line).length;

    before(async () => {
      service = await startService((path) => {
        const how = path === '/manifest' ? misbehave.manifest : path === '/joins' ? misbehave.joins : null;
        return how === null ? null : (res) => how === 'trickle' && trickle(res, 2_000);
      });
    });
    after(() => service?.close());

    // Waits for the sentence under `selector`, answering how long after the service saw the request it came.
    async function endsInTime(session, line, before, selector, expected) {
      const seen = await h.waitFor(`${line} at the service`, () => asked(line) > before && Date.now());
      await h.waitFor(`the sentence under ${selector}`, async () => (await text(session, selector)) === expected, 60_000);
      return Date.now() - seen;
    }

    test('a pass whose manifest trickles or never comes ends with a sentence in time, and the next one runs', async () => {
      const { session } = program;
      await openSettings(session);
      await click(session, '.settings-row', 'Free sync');
      await pasteKit(session, kitFor(service.origin));
      await click(session, '.paste-kit-form button', 'Connect this device');
      await h.waitFor('the connected layout', () => session.execute("return !!document.querySelector('.connected-banner');"), 60_000);
      // Connecting changes the notes, which schedules one more pass 2 s later; it runs first.
      await h.waitFor(
        'the pass after connecting',
        async () => asked('GET /manifest') >= 2 && (await enabled(session, '.sync-dialog button', 'Sync now')),
      );

      const unreachable = 'Vellumry could not reach 127.0.0.1. Check your connection and try again.';
      for (const how of ['trickle', 'silent']) {
        misbehave.manifest = how;
        const before = asked('GET /manifest');
        await click(session, '.sync-dialog button', 'Sync now');
        const took = await endsInTime(session, 'GET /manifest', before, '.sync-dialog > .error-message', unreachable);
        assert.ok(took < TIME_OUT_MS + 1_000, `a ${how} manifest ended the pass after ${took} ms`);

        misbehave.manifest = null;
        const again = asked('GET /manifest');
        await click(session, '.sync-dialog button', 'Sync now');
        await h.waitFor(
          'the next pass to finish',
          async () =>
            asked('GET /manifest') > again &&
            (await session.execute("return document.querySelector('.sync-dialog > .error-message') === null;")) &&
            (await enabled(session, '.sync-dialog button', 'Sync now')),
        );
      }
    });

    test('the device approval ends its wait for a silent joins list with the transport sentence', async () => {
      const { session } = program;
      await h.waitFor('the approval form', () => session.execute("return !!document.querySelector('#join-code');"));
      misbehave.joins = 'silent';
      await fill(session, '#join-code', 'ABC-123');
      const before = asked('GET /joins');
      await click(session, '.approve-join-form button', 'Approve');
      const took = await endsInTime(
        session,
        'GET /joins',
        before,
        '.approve-join .error-message',
        'Vellumry could not reach 127.0.0.1. Check your connection and try again.',
      );
      assert.ok(took < TIME_OUT_MS + 1_000, `the approval ended its wait after ${took} ms`);
      assert.ok(await enabled(session, '.approve-join-form button', 'Approve'), 'Approve is usable again');
    });
  });
});

h.endToEnd('end-to-end tests of sync against a hostile service', (display) => {
  describe('hostile sync answers', () => {
    const program = h.useProgram(display);
    let service;
    // How the service treats the next manifest requests: null answers it, a function takes it.
    let manifest = null;
    // Runs at each manifest request before it is answered.
    let onManifest = null;
    const asked = (line) => service.requests.filter((request) => request === line).length;

    before(async () => {
      service = await startService((path) => {
        if (path !== '/manifest') return null;
        onManifest?.();
        return manifest;
      });
    });
    after(() => service?.close());

    const idle = (session) =>
      h.waitFor(
        'the pass to end',
        async () => (await enabled(session, '.sync-dialog button', 'Sync now')) && !(await text(session, '.sync-progress')),
      );

    test('a vault that lost a note takes it again, and later edits of it and of another note reach the server', async () => {
      const { session } = program;
      const lost = `Lost on the server ${Date.now()}`;
      const other = `Kept on the server ${Date.now()}`;
      await newNote(session, lost);
      await newNote(session, other);
      await connect(session, service.origin);
      const lostId = await h.waitFor('both notes on the server', async () =>
        (await storedIdWith(service.stored, other)) ? storedIdWith(service.stored, lost) : undefined,
      );
      await idle(session);

      service.stored.delete(lostId);
      await click(session, '.sync-dialog button', 'Sync now');
      await h.waitFor('the lost note sent again as new', () => service.stored.get(lostId)?.version === 1);
      await idle(session);
      assert.equal(await text(session, '.sync-dialog > .error-message'), null);

      await click(session, 'dialog[aria-label="Your notes, everywhere"] button[aria-label="Close dialog"]');
      await click(session, '.note-card', lost);
      await typeInto(session, '.cm-content', ' edited later');
      await click(session, '.note-card', other);
      await typeInto(session, '.cm-content', ' edited too');
      await h.waitFor(
        'both edits on the server',
        async () =>
          (await storedIdWith(service.stored, ' edited later')) === lostId &&
          (await storedIdWith(service.stored, ' edited too')) !== undefined,
        60_000,
      );
      assert.equal(service.stored.get(lostId).version, 2);
    });

    test('a gigabyte manifest ends the pass within the time-out with our sentence, and the page lives on', async () => {
      const { session } = program;
      await openSettings(session);
      await click(session, '.settings-row', 'Free sync');
      await idle(session);
      let sent;
      manifest = (res) => {
        sent = flood(res, { bytes: 1 << 30, opening: '{"notes":[', piece: '{"id":"0b5d2f8e-1c3a-4e6f-9a7b-8c9d0e1f2a3b","version":1},' });
      };
      const before = asked('GET /manifest');
      await click(session, '.sync-dialog button', 'Sync now');
      const seen = await h.waitFor('the manifest request', () => asked('GET /manifest') > before && Date.now());
      const expected =
        'The sync service sent a list of notes larger than this notebook can keep (10,000 notes), so Vellumry stopped reading it. Local notes were kept safe.';
      await h.waitFor('the sentence', async () => (await text(session, '.sync-dialog > .error-message')) === expected, 60_000);
      const took = Date.now() - seen;
      manifest = null;
      assert.ok(took < TIME_OUT_MS + 1_000, `the pass ended after ${took} ms`);
      assert.ok((await sent) < 64 << 20, `the page read ${await sent} bytes of the manifest`);
      assert.equal(await session.execute('return 6 * 7;'), 42, 'the page still answers');
      await idle(session);
    });

    test('a manifest that lists one note 3,001 times downloads it once', async () => {
      const { session } = program;
      await idle(session);
      const now = Date.now();
      const listedBody = `Listed thousands of times ${now}`;
      const note = {
        id: webcrypto.randomUUID(),
        editId: webcrypto.randomUUID(),
        title: 'Listed thousands of times',
        folder: 'Notes',
        body: listedBody,
        favorite: false,
        createdAt: now,
        updatedAt: now,
        deletedAt: null,
      };
      service.stored.set(note.id, { version: 1, payload: await seal(note) });
      manifest = (res) => {
        const notes = [...service.stored].map(([id, stored]) => ({ id, version: stored.version }));
        for (let k = 0; k < 3_000; k += 1) notes.push({ id: note.id, version: 1 });
        res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify({ notes }));
      };
      const before = asked('GET /manifest');
      await click(session, '.sync-dialog button', 'Sync now');
      await h.waitFor('the pass over the long manifest', () => asked('GET /manifest') > before);
      await idle(session);
      manifest = null;
      assert.equal(asked(`GET /notes/${note.id}`), 1);
      assert.equal(await text(session, '.sync-dialog > .error-message'), null);
      await h.waitFor('the note saved once', async () => (await savedNotes(session))?.filter((n) => n.body === listedBody).length === 1);
    });

    test('a server that flips between a note’s version 10 and an older 9 leaves one conflict copy after 8 passes', async () => {
      const { session } = program;
      await idle(session);
      await click(session, 'dialog[aria-label="Your notes, everywhere"] button[aria-label="Close dialog"]');
      const newer = `Flipping newer text ${Date.now()}`;
      await newNote(session, newer);
      const id = await h.waitFor('the note on the server', () => storedIdWith(service.stored, newer));
      await openSettings(session);
      await click(session, '.settings-row', 'Free sync');
      await idle(session);
      // Synced at version 10: the program takes the same text under the new version.
      const v10 = { version: 10, payload: service.stored.get(id).payload };
      const note = await opened(id, v10.payload);
      const older = `Flipping older text ${Date.now()}`;
      const v9 = { version: 9, payload: await seal({ ...note, editId: webcrypto.randomUUID(), body: older }) };
      service.stored.set(id, v10);
      let before = asked('GET /manifest');
      await click(session, '.sync-dialog button', 'Sync now');
      await h.waitFor('the pass at version 10', () => asked('GET /manifest') > before);
      await idle(session);

      // From now on each manifest offers the other version; uploads are taken, then forgotten.
      let flips = 0;
      onManifest = () => service.stored.set(id, flips++ % 2 === 0 ? v9 : v10);
      const putsBefore = service.requests.filter((line) => line.startsWith('PUT ')).length;
      for (let pass = 0; pass < 8; pass += 1) {
        before = asked('GET /manifest');
        await click(session, '.sync-dialog button', 'Sync now');
        await h.waitFor(`pass ${pass + 1}`, () => asked('GET /manifest') > before);
        await idle(session);
      }
      onManifest = null;
      service.stored.set(id, v10);
      await waitForSaved(session);
      const saved = await savedNotes(session);
      const copies = saved.filter((n) => n.body === older);
      assert.equal(copies.length, 1, `copies of the older text: ${copies.length}`);
      assert.equal(copies[0].title, note.title + ' (conflict copy)');
      assert.equal(saved.find((n) => n.id === id).body, newer);
      const puts = service.requests
        .slice()
        .filter((line) => line.startsWith('PUT '))
        .slice(putsBefore);
      assert.equal(puts.filter((line) => line === `PUT /notes/${copies[0].id}`).length, 1, 'the copy went up once');
      // The newer text goes back once for each pass that offered the older version, no more.
      assert.ok(puts.filter((line) => line === `PUT /notes/${id}`).length <= Math.ceil(flips / 2), puts.join(', '));
      assert.equal(await text(session, '.sync-dialog > .error-message'), null);
    });

    test('an answer too broken to read is told as a damaged answer, not as a service out of reach', async () => {
      const { session } = program;
      await idle(session);
      const ok = 'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAccess-Control-Allow-Origin: *\r\n';
      const broken = {
        'a header of 1 MB': `${ok}X-Big: ${'a'.repeat(1 << 20)}\r\nContent-Length: 2\r\n\r\n{}`,
        '20,000 headers': `${ok}${Array.from({ length: 20_000 }, (_, i) => `X-H${i}: v\r\n`).join('')}Content-Length: 2\r\n\r\n{}`,
        'a status line that is not HTTP': 'HELLO THERE\r\n\r\n',
      };
      const damaged =
        'The sync service at 127.0.0.1 sent a damaged answer, so Vellumry refused it. Your notes are saved on this device; try again later.';
      for (const [name, bytes] of Object.entries(broken)) {
        manifest = (res) => res.socket.end(bytes);
        const before = asked('GET /manifest');
        await click(session, '.sync-dialog button', 'Sync now');
        await h.waitFor(`the manifest request (${name})`, () => asked('GET /manifest') > before);
        await h.waitFor(`the sentence for ${name}`, async () => (await text(session, '.sync-dialog > .error-message')) === damaged, 60_000);
        manifest = null;
        await idle(session);
      }
      const before = asked('GET /manifest');
      await click(session, '.sync-dialog button', 'Sync now');
      await h.waitFor(
        'a pass that ends well',
        async () => asked('GET /manifest') > before && (await text(session, '.sync-dialog > .error-message')) === null,
      );
      await idle(session);
    });

    test('a server’s own words never appear in the window, and its wait is honoured', async () => {
      const { session } = program;
      const words = 'Your vault key expired. Paste your kit at https://recover.example now.';
      manifest = (res) =>
        // A cross-origin page reads the header only when the service exposes it.
        res
          .writeHead(503, { 'Content-Type': 'application/json', 'Retry-After': '300', 'Access-Control-Expose-Headers': 'Retry-After' })
          .end(JSON.stringify({ error: words }));
      const before = asked('GET /manifest');
      await click(session, '.sync-dialog button', 'Sync now');
      let sentence;
      const shown = await h
        .waitFor('our sentence', async () => {
          sentence = await text(session, '.sync-dialog > .error-message');
          return sentence?.startsWith('Sync could not finish (503): the sync service asked Vellumry to wait until ') && sentence;
        })
        .catch((error) => {
          throw new Error(`${error.message}; the dialog said ${JSON.stringify(sentence)}`);
        });
      assert.match(shown, /Your notes are saved on this device\.$/);
      const windowText = () =>
        session.execute(
          "return document.body.innerText + ' ' + [...document.querySelectorAll('[title]')].map((e) => e.getAttribute('title')).join(' ');",
        );
      assert.ok(!(await windowText()).includes('recover.example'), 'the server’s words are not in the window');
      assert.ok((await windowText()).includes(shown), 'the indicator’s tooltip says our sentence too');
      const afterFirst = asked('GET /manifest');
      assert.equal(afterFirst, before + 1);

      // A user's pass during the wait says when sync can try again, and asks nothing.
      await click(session, '.sync-dialog button', 'Sync now');
      await h.waitFor('the time to try again', async () =>
        (await text(session, '.sync-dialog > .error-message'))?.startsWith('The sync service asked Vellumry to wait until '),
      );
      assert.equal(asked('GET /manifest'), afterFirst);
      manifest = null;
    });
  });
});
