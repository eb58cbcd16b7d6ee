import { describe, expect, it } from 'vitest';
import { fromBase64Url, toBase64Url } from './base64url';

describe('base64url', () => {
  // Every tail length (0, 1 and 2 bytes past whole groups), every byte value, and a sealed-note size.
  const cases: Array<[string, Uint8Array]> = [
    ['empty', new Uint8Array(0)],
    ['one byte', Uint8Array.of(0xff)],
    ['two bytes', Uint8Array.of(0xfb, 0xff)],
    ['three bytes', Uint8Array.of(0x00, 0x10, 0x83)],
    ['every byte value', Uint8Array.from({ length: 256 }, (_, i) => i)],
    ['a sealed note', Uint8Array.from({ length: 4_133 }, (_, i) => (i * 7919) & 0xff)],
  ];

  it.each(cases)('%s: encodes as the reference does and decodes back', (_name, bytes) => {
    const text = toBase64Url(bytes);
    expect(text).toBe(Buffer.from(bytes).toString('base64url'));
    expect(fromBase64Url(text)).toEqual(bytes);
  });
});
