// A fake account and sync service for taking screenshots of the sign-in flow of the test
// program (build/vellumry-test) in a normal run. It listens on the build's account port
// with the test certificate. The program hands the sign-in address to the desktop, whose
// stand-in browser (see xvfb-shots.sh) appends it to <dir>/opened.txt; once <dir>/approve
// exists the next poll is answered with a connection kit sealed to that request.
//   node scripts/xvfb-sync-service.mjs <dir>
import { webcrypto as wc } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { readBody, sendJson, startHttpsServer, testConfig, withCors } from '../tests/servers/https-server.mjs';

const LABEL = 'vellumry-device-link-1';
const enc = new TextEncoder();
const b64u = (bytes) => Buffer.from(bytes).toString('base64url');
const dir = process.argv[2];
if (!dir) {
  console.error('usage: node scripts/xvfb-sync-service.mjs <dir>');
  process.exit(2);
}
const origin = `https://127.0.0.1:${testConfig().accountPort}`;

async function seal(id, publicKey, kit) {
  const recipient = Buffer.from(publicKey, 'base64url');
  const peer = await wc.subtle.importKey('raw', recipient, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  const eph = await wc.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const ephRaw = new Uint8Array(await wc.subtle.exportKey('raw', eph.publicKey));
  const shared = await wc.subtle.deriveBits({ name: 'ECDH', public: peer }, eph.privateKey, 256);
  const ikm = await wc.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  const info = Buffer.concat([enc.encode(LABEL), ephRaw, recipient]);
  const key = await wc.subtle.deriveKey({ name: 'HKDF', hash: 'SHA-256', salt: enc.encode(id), info }, ikm,
    { name: 'AES-GCM', length: 256 }, false, ['encrypt']);
  const iv = wc.getRandomValues(new Uint8Array(12));
  const sealed = await wc.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: enc.encode(`${LABEL}:${id}`) }, key,
    enc.encode(kit));
  return { enc: b64u(ephRaw), iv: b64u(iv), ciphertext: b64u(new Uint8Array(sealed)) };
}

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
    if (req.url.startsWith('/api/sync/')) {
      if (req.headers.authorization !== `Bearer ${connection.token}`) return sendJson(res, 401, { error: 'No.' });
      const path = req.url.replace(/^\/api\/sync\/vaults\/[^/]+/, '');
      if (path === '/manifest') return sendJson(res, 200, { notes: [...stored].map(([id, n]) => ({ id, version: n.version })) });
      const noteId = /^\/notes\/([^/]+)$/.exec(path)?.[1];
      if (noteId && req.method === 'GET') return sendJson(res, 200, stored.get(noteId));
      if (noteId && req.method === 'PUT') {
        const { baseVersion, payload } = JSON.parse(text);
        const version = stored.get(noteId)?.version ?? 0;
        if (baseVersion !== version) return sendJson(res, 409, { error: 'Stale.' });
        stored.set(noteId, { version: version + 1, payload });
        return sendJson(res, 200, { version: version + 1 });
      }
      return sendJson(res, 404, { error: 'No such route.' });
    }
    const { id } = JSON.parse(text || '{}');
    console.log(`${req.method} ${req.url} ${id ?? ''}`);
    if (req.url === '/api/device-links') return sendJson(res, 201, { expiresAt: Date.now() + 600_000 });
    if (req.url === '/api/device-links/cancel') return res.writeHead(204).end();
    if (req.url === '/api/device-links/poll') {
      const request = openedRequest();
      if (!existsSync(join(dir, 'approve')) || request?.id !== id) return sendJson(res, 200, { status: 'pending' });
      return sendJson(res, 200, { status: 'approved', ...(await seal(id, request.publicKey, kit)) });
    }
    return sendJson(res, 404, { error: 'No such route.' });
  }),
});
console.log(`listening on ${origin}`);
