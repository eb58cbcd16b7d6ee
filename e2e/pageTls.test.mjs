// The page's own fetches to a loopback HTTPS peer: the test program's web context accepts
// the fake servers' certificate; the release program's does not.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { readBody, sendJson, startHttpsServer, withCors } from '../tests/servers/https-server.mjs';

// Posts JSON from the page (a CORS preflight first) and answers { ok, status, body } or { ok: false, error }.
const pageFetch = (session, url) =>
  session.executeAsync(
    `const [url, done] = [arguments[0], arguments[arguments.length - 1]];
     fetch(url, { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"n":1}' })
       .then(async (r) => done({ ok: true, status: r.status, body: await r.text() }),
             (e) => done({ ok: false, error: String(e && e.message) }));`,
    [url],
  );

h.endToEnd('the page and loopback HTTPS peers', (display) => {
  let peer;
  const startPeer = async () => {
    peer = await startHttpsServer({
      idleMs: 120_000,
      handler: withCors(async (req, res) => {
        if (req.url === '/teapot') return sendJson(res, 418, { error: 'short and stout' });
        sendJson(res, 200, { got: JSON.parse((await readBody(req)).toString()) });
      }),
    });
  };

  describe('the test program', { skip: h.testBinary ? undefined : 'VELLUMRY_TEST_BIN is not set' }, () => {
    let program;
    test('reaches a fake server with the test certificate, error answers included', async () => {
      await startPeer();
      try {
        program = await h.startProgram(display(), [], { program: h.testBinary });
        assert.deepEqual(await pageFetch(program.session, `${peer.origin}/echo`), {
          ok: true,
          status: 200,
          body: '{"got":{"n":1}}',
        });
        // The status of an error reaches the page because the answer carries CORS headers too.
        const teapot = await pageFetch(program.session, `${peer.origin}/teapot`);
        assert.equal(teapot.status, 418);
        assert.ok(peer.requests.includes('OPTIONS /echo'), peer.requests.join(', '));
      } finally {
        await program?.session.end();
        await peer.close();
      }
    });
  });

  describe('the release program', () => {
    test('refuses the same server, whose CA only the test program trusts', async () => {
      await startPeer();
      let program;
      try {
        program = await h.startProgram(display());
        const answer = await pageFetch(program.session, `${peer.origin}/echo`);
        assert.equal(answer.ok, false, JSON.stringify(answer));
        assert.ok(!peer.requests.includes('POST /echo'), peer.requests.join(', '));
      } finally {
        await program?.session.end();
        await peer.close();
      }
    });
  });
});
