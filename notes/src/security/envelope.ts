// Opening an encrypted backup in the page: the envelope's header is checked field by field,
// the password becomes an AES-GCM key through PBKDF2, and the canonical header is the
// associated data, so a changed header fails like a wrong password.

import { isObject } from '../lib/isObject';

export const INVALID_ENVELOPE = 'Invalid encrypted vault.';
export const DAMAGED_ENVELOPE = 'This encrypted vault is damaged or uses an unsupported format. It has not been replaced.';
export const ENTER_PASSWORD = 'Enter your vault password.';
export const WRONG_PASSWORD = 'The password is incorrect, or this encrypted vault has been modified. Your stored vault is unchanged.';

const KIND = 'quorvale-protected-vault';
const ITERATIONS = 600_000;
const MAX_CIPHERTEXT = 200_000_000;
const MAX_PASSWORD = 1_024;
const FIELD = /^[A-Za-z0-9_-]+$/;
const ENVELOPE_ID = /^[0-9A-Fa-f-]{36}$/;

export interface EnvelopeHeader {
  kind: typeof KIND;
  version: 1;
  id: string;
  algorithm: 'AES-256-GCM';
  kdf: { name: 'PBKDF2'; hash: 'SHA-256'; iterations: number; salt: string };
}

/** A URL-safe base64 field; anything outside its alphabet is refused before decoding. */
export function decodeEnvelopeField(text: unknown): Uint8Array {
  if (typeof text !== 'string' || !FIELD.test(text)) throw new Error(INVALID_ENVELOPE);
  let binary: string;
  try {
    binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  } catch {
    throw new Error(DAMAGED_ENVELOPE);
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

function require(condition: boolean): void {
  if (!condition) throw new Error(DAMAGED_ENVELOPE);
}

export function envelopeHeader(value: unknown): EnvelopeHeader {
  require(isObject(value));
  const envelope = value as Record<string, unknown>;
  require(envelope.kind === KIND);
  require(envelope.version === 1);
  require(envelope.algorithm === 'AES-256-GCM');
  const kdf = envelope.kdf;
  require(isObject(kdf));
  const params = kdf as Record<string, unknown>;
  require(params.name === 'PBKDF2');
  require(params.hash === 'SHA-256');
  require(params.iterations === ITERATIONS);
  require(decodeEnvelopeField(params.salt).length === 32);
  require(typeof envelope.id === 'string' && ENVELOPE_ID.test(envelope.id));
  require(decodeEnvelopeField(envelope.iv).length === 12);
  require(typeof envelope.ciphertext === 'string' && envelope.ciphertext.length <= MAX_CIPHERTEXT);
  require(decodeEnvelopeField(envelope.ciphertext).length >= 16);
  return {
    kind: KIND,
    version: 1,
    id: envelope.id as string,
    algorithm: 'AES-256-GCM',
    kdf: { name: 'PBKDF2', hash: 'SHA-256', iterations: ITERATIONS, salt: params.salt as string },
  };
}

export async function derivePasswordKey(password: unknown, header: EnvelopeHeader): Promise<CryptoKey> {
  if (typeof password !== 'string' || password === '' || password.length > MAX_PASSWORD) {
    throw new Error(ENTER_PASSWORD);
  }
  const secret = new TextEncoder().encode(password);
  try {
    const material = await crypto.subtle.importKey('raw', secret, 'PBKDF2', false, ['deriveKey']);
    return await crypto.subtle.deriveKey(
      { name: 'PBKDF2', hash: 'SHA-256', salt: decodeEnvelopeField(header.kdf.salt) as Uint8Array<ArrayBuffer>, iterations: ITERATIONS },
      material,
      { name: 'AES-GCM', length: 256 },
      false,
      ['decrypt'],
    );
  } finally {
    secret.fill(0);
  }
}

export async function openEnvelopeWithPassword(value: unknown, password: unknown): Promise<unknown> {
  const header = envelopeHeader(value);
  const envelope = value as Record<string, string>;
  const key = await derivePasswordKey(password, header);
  let plain: Uint8Array | null = null;
  try {
    plain = new Uint8Array(
      await crypto.subtle.decrypt(
        {
          name: 'AES-GCM',
          iv: decodeEnvelopeField(envelope.iv) as Uint8Array<ArrayBuffer>,
          tagLength: 128,
          additionalData: new TextEncoder().encode(JSON.stringify(header)),
        },
        key,
        decodeEnvelopeField(envelope.ciphertext) as Uint8Array<ArrayBuffer>,
      ),
    );
    return JSON.parse(new TextDecoder().decode(plain)) as unknown;
  } catch {
    throw new Error(WRONG_PASSWORD);
  } finally {
    plain?.fill(0);
  }
}
