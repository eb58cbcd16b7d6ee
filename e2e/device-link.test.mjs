// Browser sign-in end to end: the test program (its account origin is
// https://127.0.0.1:<accountPort>, trusted through the test CA) against a fake account
// service. The test plays the browser: it reads the sign-in address the program opened,
// checks the code, seals a connection kit to the request and approves it.
import assert from 'node:assert/strict';
import { webcrypto as wc } from 'node:crypto';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import * as page from './pageActions.mjs';
import { answerSync } from '../tests/servers/fake-sync-vault.mjs';
import { b64u, linkCode, sealApproval } from '../tests/servers/device-link-browser.mjs';
import { readBody, sendJson, startHttpsServer, testConfig, testTlsDir, withCors } from '../tests/servers/https-server.mjs';

const enc = new TextEncoder();

function makeKit() {
  const connection = {
    endpoint: origin(),
    token: b64u(wc.getRandomValues(new Uint8Array(32))),
    vaultId: '6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e30',
    key: b64u(wc.getRandomValues(new Uint8Array(32))),
  };
  return { connection, kit: `qn1.${b64u(enc.encode(JSON.stringify(connection)))}` };
}

const origin = () => `https://127.0.0.1:${testConfig().accountPort}`;

// The sign-in address the program "opened": in test mode it appends each address to
// opened.txt, and the file exists before its line is written.
const openedSignInAddress = (testDir) =>
  h.waitFor('the sign-in page address', () => {
    const opened = join(testDir, 'opened.txt');
    const last = existsSync(opened) ? readFileSync(opened, 'utf8').trim().split('\n').at(-1) : '';
    return last.includes('#device-link=') && last;
  });

function findIndex(folder) {
  for (const entry of readdirSync(folder, { withFileTypes: true, recursive: true })) {
    const path = join(entry.parentPath ?? entry.path, entry.name);
    if (path.endsWith(join('.quorvale', 'notebook.json'))) return path;
  }
  return null;
}

async function openNote(key, id, payload) {
  const aesKey = await wc.subtle.importKey('raw', Buffer.from(key, 'base64url'), 'AES-GCM', false, ['decrypt']);
  const plain = await wc.subtle.decrypt(
    { name: 'AES-GCM', iv: Buffer.from(payload.iv, 'base64url'), additionalData: enc.encode(id) },
    aesKey,
    Buffer.from(payload.ciphertext, 'base64url'),
  );
  return JSON.parse(new TextDecoder().decode(plain));
}

const testProgramReason = h.testBinary ? false : 'VELLUMRY_TEST_BIN is not set (build with the tests)';

describe('browser sign-in with the test program', { skip: h.skipReason || testProgramReason }, () => {
  let xvfb;
  let service;
  const approvals = new Map(); // id -> the approved reply
  const seen = [];
  const stored = new Map(); // note id -> { version, payload }
  let token = null; // the bearer token the sync routes accept
  let silentPolls = false; // polls are held unanswered
  const heldPolls = []; // { res, closed }: the polls held so far

  before(async () => {
    xvfb = await h.startXvfb();
    service = await startHttpsServer({
      port: testConfig().accountPort,
      totalMs: 300_000,
      handler: withCors(async (req, res) => {
        const text = (await readBody(req)).toString('utf8');
        if (req.url.startsWith('/api/sync/')) return answerSync(req, res, text, stored, token);
        const { id } = JSON.parse(text || '{}');
        seen.push(`${req.url} ${id}`);
        if (req.url === '/api/device-links') return sendJson(res, 201, { expiresAt: Date.now() + 600_000 });
        if (req.url === '/api/device-links/cancel') return res.writeHead(204).end();
        if (req.url === '/api/device-links/poll') {
          if (silentPolls) {
            const held = { res, closed: false };
            res.on('close', () => (held.closed = true));
            heldPolls.push(held);
            return;
          }
          const reply = approvals.get(id);
          if (!reply) return sendJson(res, 200, { status: 'pending' });
          approvals.delete(id);
          return sendJson(res, 200, { status: 'approved', ...reply });
        }
        return sendJson(res, 404, { error: 'No such route.' });
      }),
    });
  });
  after(async () => {
    await h.stopAll();
    await service?.close();
  });

  test('the code matches the opened page, and the approval comes back as the kit', async () => {
    const program = await h.startProgram(xvfb.display, [], { program: h.testBinary });
    try {
      const started = await program.session.bridge('deviceLink.start');
      assert.equal(started.ok, true, started.error);
      const address = await openedSignInAddress(program.testDir);
      assert.ok(address.startsWith(`${origin()}/notes#device-link=`), address);
      const [id, publicKey] = address.split('#device-link=')[1].split('.');
      assert.equal(started.value.code, linkCode(id, publicKey));

      const kit = makeKit().kit;
      approvals.set(id, await sealApproval(id, publicKey, kit));
      const waited = await program.session.bridge('deviceLink.wait');
      assert.deepEqual(waited, { ok: true, value: kit });
      assert.ok(seen.includes(`/api/device-links/poll ${id}`));

      // Used once: a second wait has nothing to wait for.
      const again = await program.session.bridge('deviceLink.wait');
      assert.deepEqual(again, { ok: false, error: 'Start signing in again.' });
    } finally {
      await program.session.end();
    }
  });

  test('a certificate the program does not trust is named in the window, not taken for a lost connection', async () => {
    const program = await h.startProgram(xvfb.display, [], { program: h.testBinary });
    const tls = (name) => ({ key: readFileSync(join(testTlsDir(), `${name}.key`)), cert: readFileSync(join(testTlsDir(), `${name}.pem`)) });
    try {
      const { session } = program;
      await page.openSettings(session);
      await page.click(session, '.settings-row', 'Free sync');
      service.server.setSecureContext(tls('foreign-server'));
      await page.click(session, 'button', 'Sign in with your browser');
      await page.waitForText(
        session,
        '.sign-in-panel .error-message',
        'The certificate of 127.0.0.1 is not trusted, so Vellumry did not connect to it. Check the date and time of this computer, or try another network.',
      );
    } finally {
      service.server.setSecureContext(tls('server'));
      await program.session.end();
    }
  });

  test('cancelling while the service holds a poll unanswered ends the wait at once', async () => {
    const program = await h.startProgram(xvfb.display, [], { program: h.testBinary });
    try {
      const { session } = program;
      silentPolls = true;
      assert.equal((await session.bridge('deviceLink.start')).ok, true);
      await session.execute(
        `window.__waited = null;
         window.quorvale.deviceLink.wait().then(
           (value) => (window.__waited = { ok: true, value }),
           (error) => (window.__waited = { ok: false, error: error.message }));
         return true;`,
      );
      await h.waitFor('a poll held by the service', () => heldPolls.length > 0);
      assert.deepEqual(await session.bridge('deviceLink.cancel'), { ok: true, value: null });
      // Well inside the poll's own 20 s time-out: the program ended the request itself.
      const waited = await h.waitFor('the wait to end', () => session.execute('return window.__waited;'), 5000);
      assert.deepEqual(waited, { ok: false, error: 'Sign-in was cancelled.' });
      await h.waitFor('the held poll to be dropped by the program', () => heldPolls[0].closed, 5000);
    } finally {
      silentPolls = false;
      for (const held of heldPolls.splice(0)) held.res.destroy();
      await program.session.end();
    }
  });

  test('from "Sign in with your browser" to notes stored encrypted at the sync service', async () => {
    const program = await h.startProgram(xvfb.display, [], { program: h.testBinary });
    try {
      const { session, testDir } = program;
      // A new note makes the notebook the user's own, so connecting uploads it.
      await page.click(session, '.new-note-button');
      await page.openSettings(session);
      await page.click(session, '.settings-row', 'Free sync');
      await page.click(session, 'button', 'Sign in with your browser');
      const [id, publicKey] = (await openedSignInAddress(testDir)).split('#device-link=')[1].split('.');
      const shown = await h.waitFor('the code', () => session.execute("return document.querySelector('.link-code')?.textContent;"));
      assert.equal(shown, linkCode(id, publicKey));

      const { connection, kit } = makeKit();
      token = connection.token;
      approvals.set(id, await sealApproval(id, publicKey, kit));
      await h.waitFor('the connected layout', () => session.execute("return !!document.querySelector('.connected-banner');"), 30_000);
      await h.waitFor('the uploads', () => stored.size > 0, 30_000);
      for (const [noteId, { payload }] of stored) {
        assert.equal((await openNote(connection.key, noteId, payload)).id, noteId);
        assert.ok(!JSON.stringify(payload).includes('"title"'));
      }
      const index = await h.waitFor(
        'the saved index',
        () => {
          const path = findIndex(testDir);
          const text = path && readFileSync(path, 'utf8');
          return text && text.includes('syncProtected') ? text : null;
        },
        30_000,
      );
      assert.ok(!index.includes(connection.token), 'the token is stored sealed, never in the clear');
    } finally {
      await program.session.end();
    }
  });
});
