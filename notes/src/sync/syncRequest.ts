// One request to the sync service, with the service's statuses turned into our sentences.
// A server's own words never reach the window: anyone who runs or intercepts a sync
// server could otherwise write a sentence of their choosing into it.
import { clockTime } from '../lib/format';
import type { SyncConnection } from '../model/types';
import { AnswerTooLarge, ERROR_BUDGET, readWithin, SMALL_BUDGET } from './answerBudget';
import { retryAfter } from './retryAfter';

export const SYNC_CONFLICT = 'Another device just changed this note. Sync again to safely combine changes.';
export const SYNC_DENIED =
  'Sync access was denied. This connection kit may have been revoked; reconnect with a current kit from another device.';
export const SYNC_NEEDS_BROWSER = 'This sync server requires browser sign-in. Open the web app and sign in first.';
export const SYNC_TIMEOUT_MS = 20_000;

export const syncFailed = (status: number) => `Sync could not finish (${status}). Your notes are saved on this device.`;

/** A refusal that named a time to come back. */
export const syncFailedUntil = (status: number, at: number) =>
  `Sync could not finish (${status}): the sync service asked Vellumry to wait until ${clockTime(at)}. Your notes are saved on this device.`;

function hostOf(endpoint: string): string {
  try {
    return new URL(endpoint).hostname || endpoint;
  } catch {
    return endpoint;
  }
}

/** No answer in time, or none at all. */
export const syncUnreachable = (endpoint: string) => `Vellumry could not reach ${hostOf(endpoint)}. Check your connection and try again.`;

/** This computer has no network at all. */
export const SYNC_OFFLINE =
  'This computer is offline, so Vellumry could not sync. Your notes are saved on this device; try again when you are online.';

/** An answer that arrived broken: the service was reached, so the network is not to blame. */
export const syncDamaged = (endpoint: string) =>
  `The sync service at ${hostOf(endpoint)} sent a damaged answer, so Vellumry refused it. Your notes are saved on this device; try again later.`;

/** An answer that is not what the sync protocol sends. */
export const syncUnreadable = (endpoint: string) =>
  `The sync service at ${hostOf(endpoint)} sent an answer Vellumry could not read. Try again later.`;

/** An answer larger than anything the protocol sends. */
export const syncTooLarge = (endpoint: string) =>
  `The sync service at ${hostOf(endpoint)} sent an answer far larger than a sync answer can be, so Vellumry stopped reading it. Your notes are saved on this device.`;

/** A refused request, with what the pass needs to know of it. */
export class SyncAnswerError extends Error {
  /** The answer's status; 0 when there was no answer to read. */
  readonly status: number;
  /** When the service asked to be left alone until (epoch ms), if it did. */
  readonly retryAt: number | null;
  constructor(message: string, status: number, retryAt: number | null = null) {
    super(message);
    this.name = 'SyncAnswerError';
    this.status = status;
    this.retryAt = retryAt;
  }
}

export interface SyncRequestOptions {
  method?: 'GET' | 'PUT' | 'POST';
  body?: unknown;
  signal?: AbortSignal;
  /** The bound on the whole exchange; tests shorten it. */
  timeoutMs?: number;
  /** The most bytes a successful answer may take (`answerBudget`). */
  budget?: number;
  /** The sentence for an answer past its budget, when a general one would say too little. */
  tooLarge?: string;
}

/** A whole answer, its body already read (an error's body is never read). */
export interface SyncAnswer {
  status: number;
  ok: boolean;
  contentType: string;
  text: string;
  retryAt: number | null;
}

/**
 * One fetch whose whole exchange, body included, ends within `timeoutMs` and reads no more
 * than `budget` bytes. The bound is a timer of our own that aborts one controller and fails
 * the wait itself: a signal joined from several (AbortSignal.any) was seen never to fire
 * once collected, leaving a pass "Syncing" for many minutes. The caller's abort ends it the
 * same way.
 */
export async function boundedFetch(
  url: string,
  init: RequestInit,
  endpoint: string,
  { signal, timeoutMs = SYNC_TIMEOUT_MS, budget = SMALL_BUDGET, tooLarge }: Omit<SyncRequestOptions, 'method' | 'body'> = {},
): Promise<SyncAnswer> {
  signal?.throwIfAborted();
  const controller = new AbortController();
  let stopWaiting: (reason: unknown) => void = () => {};
  const ended = new Promise<never>((_, reject) => (stopWaiting = reject));
  let timedOut: Error | null = null;
  const expire = () => {
    timedOut = new Error(syncUnreachable(endpoint));
    controller.abort(timedOut);
    stopWaiting(timedOut);
  };
  const cancel = () => {
    controller.abort(signal?.reason);
    stopWaiting(signal?.reason);
  };
  const timer = setTimeout(expire, timeoutMs);
  signal?.addEventListener('abort', cancel, { once: true });
  const exchange = (async (): Promise<SyncAnswer> => {
    const response = await fetch(url, { ...init, signal: controller.signal });
    const text = await readWithin(response, response.ok ? budget : ERROR_BUDGET).catch((failure: unknown) => {
      if (!response.ok && failure instanceof AnswerTooLarge) return '';
      throw failure;
    });
    return {
      status: response.status,
      ok: response.ok,
      contentType: response.headers.get('Content-Type') ?? '',
      text,
      retryAt: response.ok ? null : retryAfter(response.headers.get('Retry-After'), Date.now()),
    };
  })();
  // Whichever loses the race settles later unobserved.
  exchange.catch(() => undefined);
  ended.catch(() => undefined);
  try {
    return await Promise.race([exchange, ended]);
  } catch (failure) {
    if (signal?.aborted) throw signal.reason;
    if (timedOut !== null && failure === timedOut) throw failure;
    if (failure instanceof AnswerTooLarge) throw new SyncAnswerError(tooLarge ?? syncTooLarge(endpoint), 0);
    // The engine's words ("Load failed") are the same for a connection refused and for an
    // answer too broken to read: whether the service answers at all tells them apart.
    throw new Error(await whyNoAnswer(endpoint, signal, timeoutMs), { cause: failure });
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', cancel);
    controller.abort();
  }
}

/** The longest wait for the service's root when telling a broken answer from no answer. */
const PROBE_TIMEOUT_MS = 5_000;

/**
 * Why a request got no readable answer: offline, the service not reached, or an answer that
 * arrived broken (the service answers a plain request for its root, so it was reached).
 */
async function whyNoAnswer(endpoint: string, signal: AbortSignal | undefined, timeoutMs: number): Promise<string> {
  if (typeof navigator !== 'undefined' && navigator.onLine === false) return SYNC_OFFLINE;
  const probe = new AbortController();
  const timer = setTimeout(() => probe.abort(), Math.min(PROBE_TIMEOUT_MS, timeoutMs));
  const cancel = () => probe.abort();
  signal?.addEventListener('abort', cancel, { once: true });
  try {
    // An opaque answer is enough: nothing of it is read.
    const answer = await fetch(`${endpoint}/`, { mode: 'no-cors', credentials: 'omit', cache: 'no-store', signal: probe.signal });
    await answer.body?.cancel().catch(() => undefined);
    return syncDamaged(endpoint);
  } catch {
    signal?.throwIfAborted();
    return syncUnreachable(endpoint);
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', cancel);
  }
}

export function bearerHeaders(connection: SyncConnection): Record<string, string> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (connection.token) headers.Authorization = `Bearer ${connection.token}`;
  return headers;
}

/** The sentence for a refused request: ours, with the status, never the server's text. */
export function refusal(answer: SyncAnswer): SyncAnswerError {
  const { status, retryAt } = answer;
  if (status === 409) return new SyncAnswerError(SYNC_CONFLICT, status);
  if (status === 401 || status === 403) return new SyncAnswerError(SYNC_DENIED, status);
  return new SyncAnswerError(retryAt === null ? syncFailed(status) : syncFailedUntil(status, retryAt), status, retryAt);
}

export async function syncRequest(connection: SyncConnection, path: string, options: SyncRequestOptions = {}): Promise<unknown> {
  const answer = await boundedFetch(
    `${connection.endpoint}/api/sync${path}`,
    {
      method: options.method ?? 'GET',
      headers: bearerHeaders(connection),
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      credentials: 'omit',
    },
    connection.endpoint,
    options,
  );
  if (!answer.ok) throw refusal(answer);
  if (!answer.contentType.includes('application/json')) throw new Error(SYNC_NEEDS_BROWSER);
  try {
    return JSON.parse(answer.text) as unknown;
  } catch {
    throw new Error(syncUnreadable(connection.endpoint));
  }
}
