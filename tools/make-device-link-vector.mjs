// Writes tests/fixtures/device-link-vector.json: one device-link request and approvals
// sealed to it with Node's WebCrypto, so the native opener and the page are both checked
// against a third implementation. Run once: node tools/make-device-link-vector.mjs
import { webcrypto as wc, createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';

const LABEL = 'vellumry-device-link-1';
const enc = new TextEncoder();
const b64u = (bytes) => Buffer.from(bytes).toString('base64url');

function code(id, publicKey) {
  const digest = createHash('sha256').update(`${LABEL}:code:${id}:${publicKey}`).digest();
  const bits = digest.readUInt32BE(0) >>> 2;
  const alphabet = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
  const chars = [25, 20, 15, 10, 5, 0].map((s) => alphabet[(bits >>> s) & 31]).join('');
  return `${chars.slice(0, 3)}-${chars.slice(3)}`;
}

async function seal(id, publicKey, plaintext) {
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
  const ct = await wc.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: enc.encode(`${LABEL}:${id}`) }, key,
    enc.encode(plaintext));
  return { enc: b64u(ephRaw), iv: b64u(iv), ciphertext: b64u(new Uint8Array(ct)) };
}

const pair = await wc.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
const jwk = await wc.subtle.exportKey('jwk', pair.privateKey);
const publicKey = b64u(new Uint8Array(await wc.subtle.exportKey('raw', pair.publicKey)));
const id = b64u(wc.getRandomValues(new Uint8Array(32)));
const otherId = b64u(wc.getRandomValues(new Uint8Array(32)));
const connection = (endpoint) => ({
  endpoint, token: b64u(wc.getRandomValues(new Uint8Array(32))),
  vaultId: '6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e30', key: b64u(wc.getRandomValues(new Uint8Array(32))),
});
const kitOf = (c) => `qn1.${b64u(enc.encode(JSON.stringify(c)))}`;
const kit = kitOf(connection('https://accounts.vellumry.app'));
const foreignKit = kitOf(connection('https://sync.elsewhere.example'));

const vector = {
  scalar: jwk.d, id, publicKey, code: code(id, publicKey), kit, ...(await seal(id, publicKey, kit)),
  // Further approvals sealed to the same request.
  sealed: {
    foreignKit: { kit: foreignKit, ...(await seal(id, publicKey, foreignKit)) },
    longest: { kit: `qn1.${'a'.repeat(4092)}`, ...(await seal(id, publicKey, `qn1.${'a'.repeat(4092)}`)) },
    tooLong: await seal(id, publicKey, `qn1.${'a'.repeat(4093)}`),
    upperPrefix: await seal(id, publicKey, `QN1.${kit.slice(4)}`),
    leadingBlank: await seal(id, publicKey, ` ${kit}`),
    otherId: await seal(otherId, publicKey, kit),
  },
};
writeFileSync(new URL('../tests/fixtures/device-link-vector.json', import.meta.url), `${JSON.stringify(vector, null, 2)}\n`);
console.log('code', vector.code);
