// When a sync service that asked us to wait may be asked again.

/** The longest wait a service can impose: past it, an automatic pass tries again anyway. */
export const MAX_RETRY_AFTER_MS = 60 * 60 * 1_000;

/**
 * The time named by a `Retry-After` header (seconds, or an HTTP date), no later than
 * `MAX_RETRY_AFTER_MS` from `now`; null when it is absent, unreadable or already past.
 */
export function retryAfter(header: string | null, now: number): number | null {
  const text = header?.trim() ?? '';
  let at: number;
  if (/^\d+$/.test(text)) at = now + Math.min(Number(text) * 1_000, MAX_RETRY_AFTER_MS);
  else if (/[A-Za-z]/.test(text)) at = Date.parse(text);
  else return null;
  if (!Number.isFinite(at) || at <= now) return null;
  return Math.min(at, now + MAX_RETRY_AFTER_MS);
}
