import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { DAMAGED_ENVELOPE, envelopeHeader, INVALID_ENVELOPE, openEnvelopeWithPassword, WRONG_PASSWORD, ENTER_PASSWORD } from './envelope';

// Sealed by the program's own vault code with the password below.
const NATIVE = JSON.parse(readFileSync(new URL('./fixtures/native-backup.qnotes', import.meta.url), 'utf8')) as Record<string, unknown>;
const PASSWORD = 'correct horse battery staple';

const edit = (changes: Record<string, unknown>, kdf: Record<string, unknown> = {}) => ({
  ...NATIVE,
  ...changes,
  kdf: { ...(NATIVE.kdf as object), ...kdf },
});

describe('envelopeHeader', () => {
  it('answers the canonical header, members in order', () => {
    const header = envelopeHeader({ ...NATIVE, extra: 1 });
    expect(Object.keys(header)).toEqual(['kind', 'version', 'id', 'algorithm', 'kdf']);
    expect(Object.keys(header.kdf)).toEqual(['name', 'hash', 'iterations', 'salt']);
    expect(header.id).toBe(NATIVE.id);
  });

  const cases: { name: string; value: unknown; error: string }[] = [
    { name: 'not an object', value: [NATIVE], error: DAMAGED_ENVELOPE },
    { name: 'another kind', value: edit({ kind: 'other' }), error: DAMAGED_ENVELOPE },
    { name: 'version 2', value: edit({ version: 2 }), error: DAMAGED_ENVELOPE },
    { name: '100,000 iterations', value: edit({}, { iterations: 100_000 }), error: DAMAGED_ENVELOPE },
    { name: 'a 31-byte salt', value: edit({}, { salt: 'A'.repeat(41) + 'A' }), error: DAMAGED_ENVELOPE },
    { name: 'an id that is not hex', value: edit({ id: 'z'.repeat(36) }), error: DAMAGED_ENVELOPE },
    { name: 'a ciphertext under 16 bytes', value: edit({ ciphertext: 'AAAAAAAAAAAAAAAAAAAA' }), error: DAMAGED_ENVELOPE },
    { name: '"=" in the iv', value: edit({ iv: 'AAAAAAAAAAAAAAA=' }), error: INVALID_ENVELOPE },
    { name: 'an empty salt', value: edit({}, { salt: '' }), error: INVALID_ENVELOPE },
  ];
  it.each(cases)('refuses $name', ({ value, error }) => {
    expect(() => envelopeHeader(value)).toThrow(error);
  });
});

describe('openEnvelopeWithPassword', () => {
  it('opens a natively sealed backup, and refuses a wrong password or a changed header alike', async () => {
    const payload = (await openEnvelopeWithPassword(NATIVE, PASSWORD)) as { vault: { notes: { title: string }[] } };
    expect(payload.vault.notes.map((note) => note.title)).toEqual(['Sealed natively']);
    await expect(openEnvelopeWithPassword(NATIVE, 'wrong password')).rejects.toThrow(WRONG_PASSWORD);
    const otherId = `${(NATIVE.id as string).slice(0, 35)}${(NATIVE.id as string).endsWith('0') ? '1' : '0'}`;
    await expect(openEnvelopeWithPassword(edit({ id: otherId }), PASSWORD)).rejects.toThrow(WRONG_PASSWORD);
    await expect(openEnvelopeWithPassword(NATIVE, '')).rejects.toThrow(ENTER_PASSWORD);
  });
});
