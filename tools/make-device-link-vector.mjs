// Writes tests/fixtures/device-link-vector.json: one device-link request and approvals
// sealed to it with Node's WebCrypto, so the native opener and the page are both checked
// against a third implementation. Run once: node tools/make-device-link-vector.mjs
import { webcrypto as wc } from 'node:crypto';
import { writeFileSync } from 'node:fs';

import { b64u, linkCode, sealApproval } from '../tests/servers/device-link-browser.mjs';

const enc = new TextEncoder();

const pair = await wc.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
const jwk = await wc.subtle.exportKey('jwk', pair.privateKey);
const publicKey = b64u(new Uint8Array(await wc.subtle.exportKey('raw', pair.publicKey)));
const id = b64u(wc.getRandomValues(new Uint8Array(32)));
const otherId = b64u(wc.getRandomValues(new Uint8Array(32)));
const connection = (endpoint) => ({
  endpoint,
  token: b64u(wc.getRandomValues(new Uint8Array(32))),
  vaultId: '6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e30',
  key: b64u(wc.getRandomValues(new Uint8Array(32))),
});
const kitOf = (c) => `qn1.${b64u(enc.encode(JSON.stringify(c)))}`;
const kit = kitOf(connection('https://accounts.vellumry.app'));
const foreignKit = kitOf(connection('https://sync.elsewhere.example'));

const vector = {
  scalar: jwk.d,
  id,
  publicKey,
  code: linkCode(id, publicKey),
  kit,
  ...(await sealApproval(id, publicKey, kit)),
  // Further approvals sealed to the same request.
  sealed: {
    foreignKit: { kit: foreignKit, ...(await sealApproval(id, publicKey, foreignKit)) },
    longest: { kit: `qn1.${'a'.repeat(4092)}`, ...(await sealApproval(id, publicKey, `qn1.${'a'.repeat(4092)}`)) },
    tooLong: await sealApproval(id, publicKey, `qn1.${'a'.repeat(4093)}`),
    upperPrefix: await sealApproval(id, publicKey, `QN1.${kit.slice(4)}`),
    leadingBlank: await sealApproval(id, publicKey, ` ${kit}`),
    otherId: await sealApproval(otherId, publicKey, kit),
  },
};
writeFileSync(new URL('../tests/fixtures/device-link-vector.json', import.meta.url), `${JSON.stringify(vector, null, 2)}\n`);
console.log('code', vector.code);
