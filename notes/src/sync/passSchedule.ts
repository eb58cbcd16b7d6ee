// When automatic passes may run, after a service asked us to wait or the user stopped a
// pass, and what the window says meanwhile.
import { clockTime } from '../lib/format';
import { SyncPartialError, type SyncProgress } from './syncPass';
import { SyncAnswerError } from './syncRequest';

/** How long automatic passes rest after the user stopped one. */
export const STOP_REST_MS = 5 * 60 * 1_000;

/**
 * How long they rest after a busy or unavailable service that named no time (or whose
 * `Retry-After` the page may not read: a cross-origin answer shows it only when the
 * service exposes it).
 */
export const BUSY_REST_MS = 2 * 60 * 1_000;

export const SYNC_STOPPED =
  'Sync stopped. Notes synced so far are kept; the rest follow at the next sync, in a few minutes or when you choose Sync now.';

export const serviceAskedToWait = (until: number) =>
  `The sync service asked Vellumry to wait until ${clockTime(until)}. Your notes are saved on this device, and sync tries again then.`;

/** Until when automatic passes wait; `service` is the part of it the sync service asked for. */
export interface PassHold {
  until: number;
  service: number;
}

export const NO_HOLD: PassHold = { until: 0, service: 0 };

/** The service's refusal behind a failed pass, if a refusal ended it. */
function refusalOf(failure: unknown): SyncAnswerError | null {
  const cause = failure instanceof SyncPartialError ? failure.cause : failure;
  return cause instanceof SyncAnswerError ? cause : null;
}

/**
 * The hold after a failed pass: until the time the service named, or a rest after a busy
 * (429) or unavailable (503) service that named none.
 */
export function holdAfterFailure(failure: unknown, hold: PassHold, now: number): PassHold {
  const refusal = refusalOf(failure);
  if (refusal?.retryAt != null) return { until: Math.max(hold.until, refusal.retryAt), service: refusal.retryAt };
  if (refusal?.status === 429 || refusal?.status === 503) return { ...hold, until: Math.max(hold.until, now + BUSY_REST_MS) };
  return hold;
}

/** The hold after the user stopped a pass. */
export const holdAfterStop = (hold: PassHold, now: number): PassHold => ({ ...hold, until: Math.max(hold.until, now + STOP_REST_MS) });

export const mayRunAutomatically = (hold: PassHold, now: number) => now >= hold.until;

/**
 * A user's "Sync now": refused while the service's wait lasts (answering the sentence that
 * says until when); otherwise it runs and ends a rest the user's stop began.
 */
export function userPass(hold: PassHold, now: number): { refusal: string } | { hold: PassHold } {
  if (now < hold.service) return { refusal: serviceAskedToWait(hold.service) };
  return { hold: NO_HOLD };
}

export function progressText(progress: SyncProgress | null): string {
  if (progress === null || progress.step === 'checking') return 'Checking the sync vault for changes…';
  const { done, total } = progress;
  return progress.step === 'downloading' ? `Downloading changed notes: ${done} of ${total}…` : `Uploading notes: ${done} of ${total}…`;
}
