// URL-safe base64 without "=", the form of every key, token and sealed field of sync.

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const CODES = Uint8Array.from(ALPHABET, (letter) => letter.charCodeAt(0));
// The output is ASCII, which every single-byte decoder reads as it is.
const ascii = new TextDecoder('latin1');

/**
 * Encodes into ASCII codes and decodes them in one call: a sealed note is several kilobytes,
 * and building its text from character-code arguments or by concatenation costs more than
 * the encryption itself.
 */
export function toBase64Url(bytes: Uint8Array): string {
  const whole = bytes.length - (bytes.length % 3);
  const out = new Uint8Array(Math.ceil((bytes.length * 4) / 3));
  let at = 0;
  for (let i = 0; i < whole; i += 3) {
    const triple = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out[at++] = CODES[triple >>> 18];
    out[at++] = CODES[(triple >>> 12) & 63];
    out[at++] = CODES[(triple >>> 6) & 63];
    out[at++] = CODES[triple & 63];
  }
  if (bytes.length - whole === 1) {
    const first = bytes[whole];
    out[at] = CODES[first >>> 2];
    out[at + 1] = CODES[(first & 3) << 4];
  } else if (bytes.length - whole === 2) {
    const pair = (bytes[whole] << 8) | bytes[whole + 1];
    out[at] = CODES[pair >>> 10];
    out[at + 1] = CODES[(pair >>> 4) & 63];
    out[at + 2] = CODES[(pair & 15) << 2];
  }
  return ascii.decode(out);
}

/** Forgiving, as the platform decoder is: blanks and "=" pass, leftover bits are ignored. */
export function fromBase64Url(text: string): Uint8Array {
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

const encoder = new TextEncoder();
export const utf8 = (text: string): Uint8Array<ArrayBuffer> => encoder.encode(text) as Uint8Array<ArrayBuffer>;
