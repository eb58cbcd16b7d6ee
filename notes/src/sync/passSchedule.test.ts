// When automatic passes wait, and what a user's "Sync now" says meanwhile.
import { describe, expect, it } from 'vitest';
import {
  BUSY_REST_MS,
  holdAfterFailure,
  holdAfterStop,
  mayRunAutomatically,
  NO_HOLD,
  progressText,
  serviceAskedToWait,
  STOP_REST_MS,
  userPass,
} from './passSchedule';
import { MAX_RETRY_AFTER_MS, retryAfter } from './retryAfter';
import { SyncPartialError } from './syncPass';
import { SyncAnswerError } from './syncRequest';

const now = Date.UTC(2026, 11, 18, 12, 0, 0);

describe('retryAfter', () => {
  it.each([
    ['300', now + 300_000],
    [' 0 ', null],
    ['86400', now + MAX_RETRY_AFTER_MS],
    [new Date(now + 90_000).toUTCString(), now + 90_000],
    [new Date(now - 90_000).toUTCString(), null],
    [new Date(now + 48 * 3_600_000).toUTCString(), now + MAX_RETRY_AFTER_MS],
    ['-5', null],
    ['1e9', null],
    ['soon', null],
    ['', null],
    [null, null],
  ])('reads %j as the wait it names, bounded', (header, expected) => {
    expect(retryAfter(header, now)).toBe(expected);
  });
});

describe('holding automatic passes', () => {
  const busy = (retryAt: number | null) => new SyncAnswerError('busy', 429, retryAt);

  it('waits until the time a service named, and a user’s pass is told when', () => {
    const hold = holdAfterFailure(busy(now + 300_000), NO_HOLD, now);
    expect(mayRunAutomatically(hold, now + 299_000)).toBe(false);
    expect(mayRunAutomatically(hold, now + 300_000)).toBe(true);
    expect(userPass(hold, now + 1_000)).toEqual({ refusal: serviceAskedToWait(now + 300_000) });
    expect(userPass(hold, now + 300_000)).toEqual({ hold: NO_HOLD });
    // The time also comes with a pass that failed part-way.
    const partial = new SyncPartialError('x', { notes: [], state: { versions: {} }, conflicts: 0 }, busy(now + 60_000));
    expect(holdAfterFailure(partial, NO_HOLD, now).until).toBe(now + 60_000);
  });

  it.each([
    ['a busy service that named no time', busy(null), BUSY_REST_MS],
    ['an unavailable one', new SyncAnswerError('down', 503), BUSY_REST_MS],
    ['a failing one', new SyncAnswerError('broken', 500), 0],
    ['no answer at all', new Error('offline'), 0],
  ])('rests after %s, and lets the user try at once', (_name, failure, rest) => {
    const hold = holdAfterFailure(failure, NO_HOLD, now);
    expect(hold.until).toBe(rest === 0 ? 0 : now + rest);
    expect(userPass(hold, now + 1)).toEqual({ hold: NO_HOLD });
  });

  it('rests after the user stopped a pass, until the user asks again', () => {
    const hold = holdAfterStop(NO_HOLD, now);
    expect(mayRunAutomatically(hold, now + STOP_REST_MS - 1)).toBe(false);
    expect(mayRunAutomatically(hold, now + STOP_REST_MS)).toBe(true);
    expect(userPass(hold, now + 1)).toEqual({ hold: NO_HOLD });
  });
});

describe('progressText', () => {
  it.each([
    [null, 'Checking the sync vault for changes…'],
    [{ step: 'downloading', done: 3, total: 6 }, 'Downloading changed notes: 3 of 6…'],
    [{ step: 'uploading', done: 0, total: 2 }, 'Uploading notes: 0 of 2…'],
  ] as const)('says %j as %s', (progress, text) => {
    expect(progressText(progress)).toBe(text);
  });
});
