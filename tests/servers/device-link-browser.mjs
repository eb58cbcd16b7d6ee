// What a browser does for a device-link request, in Node's WebCrypto: the confirmation code
// it shows and the approval it seals to the request's one-time key. Shared by the end-to-end
// test, the screenshot service and the tool that writes the shared test vector.
import { createHash, webcrypto as wc } from 'node:crypto';

export const LINK_LABEL = 'vellumry-device-link-1';
const enc = new TextEncoder();

export const b64u = (bytes) => Buffer.from(bytes).toString('base64url');

/** The code both sides show: six Crockford base-32 characters from the request's digest. */
export function linkCode(id, publicKey) {
  const bits = createHash('sha256').update(`${LINK_LABEL}:code:${id}:${publicKey}`).digest().readUInt32BE(0) >>> 2;
  const chars = [25, 20, 15, 10, 5, 0].map((s) => '0123456789ABCDEFGHJKMNPQRSTVWXYZ'[(bits >>> s) & 31]).join('');
  return `${chars.slice(0, 3)}-${chars.slice(3)}`;
}

/** An approval carrying `plaintext`, sealed to the request (ECDH P-256, HKDF-SHA-256, AES-256-GCM). */
export async function sealApproval(id, publicKey, plaintext) {
  const recipient = Buffer.from(publicKey, 'base64url');
  const peer = await wc.subtle.importKey('raw', recipient, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  const eph = await wc.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits']);
  const ephRaw = new Uint8Array(await wc.subtle.exportKey('raw', eph.publicKey));
  const shared = await wc.subtle.deriveBits({ name: 'ECDH', public: peer }, eph.privateKey, 256);
  const ikm = await wc.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  const info = Buffer.concat([enc.encode(LINK_LABEL), ephRaw, recipient]);
  const key = await wc.subtle.deriveKey(
    { name: 'HKDF', hash: 'SHA-256', salt: enc.encode(id), info },
    ikm,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt'],
  );
  const iv = wc.getRandomValues(new Uint8Array(12));
  const sealed = await wc.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData: enc.encode(`${LINK_LABEL}:${id}`) },
    key,
    enc.encode(plaintext),
  );
  return { enc: b64u(ephRaw), iv: b64u(iv), ciphertext: b64u(new Uint8Array(sealed)) };
}
