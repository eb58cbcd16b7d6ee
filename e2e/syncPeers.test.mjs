// The sync dialog in the real program against a sync service on http loopback that stops
// answering: a pass whose manifest trickles or never comes ends with a sentence within the
// 20 s time-out (plus one second), and the next pass runs; the device approval does the same.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import { click, fill, openSettings, text } from './pageActions.mjs';
import { startLoopbackSyncService, trickle } from '../tests/servers/fake-sync-vault.mjs';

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
      service = await startLoopbackSyncService({
        token,
        answer: (req, res) => {
          const path = req.url.replace(/^\/api\/sync\/vaults\/[^/]+/, '');
          const how = path === '/manifest' ? misbehave.manifest : path === '/joins' ? misbehave.joins : null;
          if (how === 'trickle') trickle(res, 2_000);
          return how !== null;
        },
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
