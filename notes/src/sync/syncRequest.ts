// One request to the sync service, with the service's statuses turned into sentences.
import { isObject } from '../lib/isObject';
import type { SyncConnection } from '../model/types';

export const SYNC_CONFLICT = 'Another device just changed this note. Sync again to safely combine changes.';
export const SYNC_DENIED =
  'Sync access was denied. This connection kit may have been revoked; reconnect with a current kit from another device.';
export const SYNC_NEEDS_BROWSER = 'This sync server requires browser sign-in. Open the web app and sign in first.';
export const SYNC_TIMEOUT_MS = 20_000;

export const syncFailed = (status: number) => `Sync could not finish (${status}). Your notes are saved on this device.`;

function hostOf(endpoint: string): string {
  try {
    return new URL(endpoint).hostname || endpoint;
  } catch {
    return endpoint;
  }
}

/** No answer in time, or none at all. */
export const syncUnreachable = (endpoint: string) => `Vellumry could not reach ${hostOf(endpoint)}. Check your connection and try again.`;

/** An answer that is not what the sync protocol sends. */
export const syncUnreadable = (endpoint: string) =>
  `The sync service at ${hostOf(endpoint)} sent an answer Vellumry could not read. Try again later.`;

export interface SyncRequestOptions {
  method?: 'GET' | 'PUT' | 'POST';
  body?: unknown;
  signal?: AbortSignal;
  /** The bound on the whole exchange; tests shorten it. */
  timeoutMs?: number;
}

/** A whole answer, its body already read. */
export interface SyncAnswer {
  status: number;
  ok: boolean;
  contentType: string;
  text: string;
}

/**
 * One fetch whose whole exchange, body included, ends within `timeoutMs`. The bound is a
 * timer of our own that aborts one controller and fails the wait itself: a signal joined
 * from several (AbortSignal.any) was seen never to fire once collected, leaving a pass
 * "Syncing" for many minutes. The caller's abort ends it the same way.
 */
export async function boundedFetch(
  url: string,
  init: RequestInit,
  endpoint: string,
  { signal, timeoutMs = SYNC_TIMEOUT_MS }: { signal?: AbortSignal; timeoutMs?: number } = {},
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
    const text = await response.text();
    return { status: response.status, ok: response.ok, contentType: response.headers.get('Content-Type') ?? '', text };
  })();
  // Whichever loses the race settles later unobserved.
  exchange.catch(() => undefined);
  ended.catch(() => undefined);
  try {
    return await Promise.race([exchange, ended]);
  } catch (failure) {
    if (signal?.aborted) throw signal.reason;
    if (timedOut !== null && failure === timedOut) throw failure;
    // The engine's words for a refused or dropped connection ("Load failed") say nothing.
    throw new Error(syncUnreachable(endpoint), { cause: failure });
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener('abort', cancel);
  }
}

/** The "error" member of a JSON answer, when it has one. */
export function errorMember(text: string): string | null {
  try {
    const body: unknown = JSON.parse(text);
    return isObject(body) && typeof body.error === 'string' && body.error ? body.error : null;
  } catch {
    return null;
  }
}

export function bearerHeaders(connection: SyncConnection): Record<string, string> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (connection.token) headers.Authorization = `Bearer ${connection.token}`;
  return headers;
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
  if (answer.status === 409) throw new Error(SYNC_CONFLICT);
  if (answer.status === 401 || answer.status === 403) throw new Error(SYNC_DENIED);
  if (!answer.ok) throw new Error(errorMember(answer.text) ?? syncFailed(answer.status));
  if (!answer.contentType.includes('application/json')) throw new Error(SYNC_NEEDS_BROWSER);
  try {
    return JSON.parse(answer.text) as unknown;
  } catch {
    throw new Error(syncUnreadable(connection.endpoint));
  }
}
