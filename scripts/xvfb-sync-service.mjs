// A fake account and sync service for taking screenshots of the sign-in flow of the test
// program (build/vellumry-test) in a normal run. It listens on the build's account port
// with the test certificate. The program hands the sign-in address to the desktop, whose
// stand-in browser (see xvfb-shots.sh) appends it to <dir>/opened.txt; once <dir>/approve
// exists the next poll is answered with a connection kit sealed to that request.
//   node scripts/xvfb-sync-service.mjs <dir>
import { webcrypto as wc } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { answerSync } from '../tests/servers/fake-sync-vault.mjs';
import { b64u, sealApproval } from '../tests/servers/device-link-browser.mjs';
import { readBody, sendJson, startHttpsServer, testConfig, withCors } from '../tests/servers/https-server.mjs';

const enc = new TextEncoder();
const dir = process.argv[2];
if (!dir) {
  console.error('usage: node scripts/xvfb-sync-service.mjs <dir>');
  process.exit(2);
}
const origin = `https://127.0.0.1:${testConfig().accountPort}`;


const connection = {
  endpoint: origin, token: b64u(wc.getRandomValues(new Uint8Array(32))),
  vaultId: '6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e30', key: b64u(wc.getRandomValues(new Uint8Array(32))),
};
const kit = `qn1.${b64u(enc.encode(JSON.stringify(connection)))}`;
const stored = new Map(); // note id -> { version, payload }

function openedRequest() {
  const opened = join(dir, 'opened.txt');
  if (!existsSync(opened)) return null;
  const address = readFileSync(opened, 'utf8').trim().split('\n').at(-1);
  const [id, publicKey] = (address.split('#device-link=')[1] ?? '').split('.');
  return id && publicKey ? { id, publicKey } : null;
}

await startHttpsServer({
  port: testConfig().accountPort,
  idleMs: 900_000,
  totalMs: 1_800_000,
  handler: withCors(async (req, res) => {
    const text = (await readBody(req)).toString('utf8');
    if (req.url.startsWith('/api/sync/')) return answerSync(req, res, text, stored, connection.token);
    const { id } = JSON.parse(text || '{}');
    console.log(`${req.method} ${req.url} ${id ?? ''}`);
    if (req.url === '/api/device-links') return sendJson(res, 201, { expiresAt: Date.now() + 600_000 });
    if (req.url === '/api/device-links/cancel') return res.writeHead(204).end();
    if (req.url === '/api/device-links/poll') {
      const request = openedRequest();
      if (!existsSync(join(dir, 'approve')) || request?.id !== id) return sendJson(res, 200, { status: 'pending' });
      return sendJson(res, 200, { status: 'approved', ...(await sealApproval(id, request.publicKey, kit)) });
    }
    return sendJson(res, 404, { error: 'No such route.' });
  }),
});
console.log(`listening on ${origin}`);
