import { describe, expect, it } from 'vitest';
import { downloadNotice } from './downloadNotice';

describe('downloadNotice', () => {
  it.each([
    [
      { ok: true, folder: '/home/ana/Downloads', name: 'Vellumry 2026-12-17 (2).zip' },
      'Saved “Vellumry 2026-12-17 (2).zip” in /home/ana/Downloads.',
    ],
    [{ ok: false, name: 'Plan.md', error: 'No space left on device' }, '“Plan.md” could not be saved. No space left on device.'],
    [
      { ok: false, name: 'a.zip', error: 'The download folder /x could not be created: Permission denied (os error 13)' },
      '“a.zip” could not be saved. The download folder /x could not be created: Permission denied (os error 13).',
    ],
    [{ ok: false, name: 'a.zip', error: 'The download was interrupted.' }, '“a.zip” could not be saved. The download was interrupted.'],
  ] as const)('%j', (outcome, text) => {
    expect(downloadNotice(outcome)).toBe(text);
  });
});
