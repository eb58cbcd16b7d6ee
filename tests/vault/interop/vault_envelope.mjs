// The web front end's side of the vault envelope, written with WebCrypto as a browser
// runs it: PBKDF2-HMAC-SHA-256 (600,000 iterations) to an AES-256-GCM key, the header's
// JSON text as the associated data.
//
//   node vault_envelope.mjs seal <password-file> <document-file> <envelope-out>
//   node vault_envelope.mjs open <password-file> <envelope-file> <document-out>
//   node vault_envelope.mjs aad <envelope-file> <aad-out>
//
// Files are read and written as bytes; a failure prints its reason and exits with 1.
import { readFileSync, writeFileSync } from 'node:fs';

const { subtle } = globalThis.crypto;
const KIND = 'quorvale-protected-vault';
const ITERATIONS = 600000;

const toBase64Url = (bytes) => Buffer.from(bytes).toString('base64url');
const fromBase64Url = (text) => new Uint8Array(Buffer.from(text, 'base64url'));

function header(id, salt) {
  return {
    kind: KIND,
    version: 1,
    id,
    algorithm: 'AES-256-GCM',
    kdf: { name: 'PBKDF2', hash: 'SHA-256', iterations: ITERATIONS, salt },
  };
}

const aadOf = (id, salt) => new TextEncoder().encode(JSON.stringify(header(id, salt)));

async function deriveKey(password, salt) {
  const material = await subtle.importKey('raw', new TextEncoder().encode(password), 'PBKDF2', false, ['deriveKey']);
  return subtle.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt, iterations: ITERATIONS },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

async function seal(password, document) {
  const salt = globalThis.crypto.getRandomValues(new Uint8Array(32));
  const iv = globalThis.crypto.getRandomValues(new Uint8Array(12));
  const id = globalThis.crypto.randomUUID();
  const saltText = toBase64Url(salt);
  const key = await deriveKey(password, salt);
  const plain = new TextEncoder().encode(JSON.stringify(document));
  const sealed = await subtle.encrypt({ name: 'AES-GCM', iv, additionalData: aadOf(id, saltText), tagLength: 128 }, key, plain);
  return { ...header(id, saltText), iv: toBase64Url(iv), ciphertext: toBase64Url(new Uint8Array(sealed)) };
}

async function open(password, envelope) {
  const key = await deriveKey(password, fromBase64Url(envelope.kdf.salt));
  const plain = await subtle.decrypt(
    { name: 'AES-GCM', iv: fromBase64Url(envelope.iv), additionalData: aadOf(envelope.id, envelope.kdf.salt), tagLength: 128 },
    key,
    fromBase64Url(envelope.ciphertext),
  );
  return JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain));
}

const text = (path) => readFileSync(path, 'utf8');
const [mode, ...args] = process.argv.slice(2);
try {
  if (mode === 'seal') {
    writeFileSync(args[2], JSON.stringify(await seal(text(args[0]), JSON.parse(text(args[1])))));
  } else if (mode === 'open') {
    writeFileSync(args[2], JSON.stringify(await open(text(args[0]), JSON.parse(text(args[1])))));
  } else if (mode === 'aad') {
    const envelope = JSON.parse(text(args[0]));
    writeFileSync(args[1], aadOf(envelope.id, envelope.kdf.salt));
  } else {
    throw new Error(`unknown mode ${mode}`);
  }
} catch (error) {
  console.error(String(error?.message ?? error));
  process.exit(1);
}
