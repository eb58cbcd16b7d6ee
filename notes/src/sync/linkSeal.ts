// The sealing side of the device link: the confirmation code of a waiting browser and the
// kit sealed to its one-time key, made exactly as the native opener expects.
import { KIT_PREFIX, MAX_KIT_LENGTH } from './kit';
import { fromBase64Url, toBase64Url, utf8 } from './base64url';

export const LINK_LABEL = 'vellumry-device-link-1';
export const INVALID_SIGN_IN = 'Invalid sign-in request.';
export const SEAL_KIT_INVALID = 'That connection kit is not valid.';
const CROCKFORD = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
const FIELD = (length: number) => new RegExp(`^[A-Za-z0-9_-]{${length}}$`);
const ID_SHAPE = FIELD(43);
const KEY_SHAPE = FIELD(87);

export interface JoinRequest {
  id: string;
  publicKey: string;
}

export interface DeviceLinkReply {
  enc: string;
  iv: string;
  ciphertext: string;
}

export const isJoinRequest = (value: { id?: unknown; publicKey?: unknown }): value is JoinRequest =>
  typeof value.id === 'string' && ID_SHAPE.test(value.id) && typeof value.publicKey === 'string' && KEY_SHAPE.test(value.publicKey);

export async function linkCode(id: string, publicKey: string): Promise<string> {
  if (!isJoinRequest({ id, publicKey })) throw new Error(INVALID_SIGN_IN);
  const digest = new DataView(await crypto.subtle.digest('SHA-256', utf8(`${LINK_LABEL}:code:${id}:${publicKey}`)));
  const bits = digest.getUint32(0) >>> 2;
  const chars = [25, 20, 15, 10, 5, 0].map((shift) => CROCKFORD[(bits >>> shift) & 31]).join('');
  return `${chars.slice(0, 3)}-${chars.slice(3)}`;
}

const P = 2n ** 256n - 2n ** 224n + 2n ** 192n + 2n ** 96n - 1n;
const B = 0x5ac635d8aa3a93e7b3ebbd55769886bc651d06b0cc53b0f63bce3c3e27d2604bn;

function bigFrom(bytes: Uint8Array): bigint {
  let value = 0n;
  for (const byte of bytes) value = (value << 8n) | BigInt(byte);
  return value;
}

/**
 * Whether 65 bytes are an uncompressed point on P-256. Not every engine's WebCrypto
 * checks an imported point, and a point off the curve can leak the sealer's secret.
 */
export function isP256Point(bytes: Uint8Array): boolean {
  if (bytes.length !== 65 || bytes[0] !== 4) return false;
  const x = bigFrom(bytes.subarray(1, 33));
  const y = bigFrom(bytes.subarray(33));
  if (x >= P || y >= P) return false;
  const rhs = (((x * x) % P) * x - 3n * x + B) % P;
  return (y * y) % P === (rhs + P) % P;
}

export async function sealConnectionKit(kit: string, request: JoinRequest): Promise<DeviceLinkReply> {
  if (typeof kit !== 'string' || !kit.startsWith(KIT_PREFIX) || kit.length > MAX_KIT_LENGTH) throw new Error(SEAL_KIT_INVALID);
  if (!isJoinRequest(request)) throw new Error(INVALID_SIGN_IN);
  const recipient = fromBase64Url(request.publicKey) as Uint8Array<ArrayBuffer>;
  if (!isP256Point(recipient)) throw new Error(INVALID_SIGN_IN);
  let peer: CryptoKey;
  try {
    peer = await crypto.subtle.importKey('raw', recipient, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  } catch {
    throw new Error(INVALID_SIGN_IN);
  }
  const sealer = (await crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, true, ['deriveBits'])) as CryptoKeyPair;
  const ephemeral = new Uint8Array(await crypto.subtle.exportKey('raw', sealer.publicKey));
  const shared = await crypto.subtle.deriveBits({ name: 'ECDH', public: peer }, sealer.privateKey, 256);
  const material = await crypto.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  const label = utf8(LINK_LABEL);
  const info = new Uint8Array(label.length + 130);
  info.set(label);
  info.set(ephemeral, label.length);
  info.set(recipient, label.length + 65);
  const key = await crypto.subtle.deriveKey(
    { name: 'HKDF', hash: 'SHA-256', salt: utf8(request.id), info },
    material,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt'],
  );
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = await crypto.subtle.encrypt({ name: 'AES-GCM', iv, additionalData: utf8(`${LINK_LABEL}:${request.id}`) }, key, utf8(kit));
  return { enc: toBase64Url(ephemeral), iv: toBase64Url(iv), ciphertext: toBase64Url(new Uint8Array(sealed)) };
}
