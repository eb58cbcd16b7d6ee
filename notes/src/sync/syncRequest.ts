// One request to the sync service, with the service's statuses turned into sentences.
import { isObject } from '../model/notes';
import type { SyncConnection } from '../model/types';

export const SYNC_CONFLICT = 'Another device just changed this note. Sync again to safely combine changes.';
export const SYNC_DENIED =
  'Sync access was denied. This connection kit may have been revoked; reconnect with a current kit from another device.';
export const SYNC_NEEDS_BROWSER = 'This sync server requires browser sign-in. Open the web app and sign in first.';
export const SYNC_TIMEOUT_MS = 20_000;

export const syncFailed = (status: number) =>
  `Sync could not finish (${status}). Your notes are saved on this device.`;

export interface SyncRequestOptions {
  method?: 'GET' | 'PUT' | 'POST';
  body?: unknown;
  signal?: AbortSignal;
}

/** The "error" member of a JSON answer, when it has one. */
export async function errorMember(response: Response): Promise<string | null> {
  try {
    const body: unknown = await response.json();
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
  const timeout = AbortSignal.timeout(SYNC_TIMEOUT_MS);
  const signal = options.signal ? AbortSignal.any([options.signal, timeout]) : timeout;
  const response = await fetch(`${connection.endpoint}/api/sync${path}`, {
    method: options.method ?? 'GET',
    headers: bearerHeaders(connection),
    body: options.body === undefined ? undefined : JSON.stringify(options.body),
    credentials: 'omit',
    signal,
  });
  if (response.status === 409) throw new Error(SYNC_CONFLICT);
  if (response.status === 401 || response.status === 403) throw new Error(SYNC_DENIED);
  if (!response.ok) throw new Error((await errorMember(response)) ?? syncFailed(response.status));
  if (!(response.headers.get('Content-Type') ?? '').includes('application/json')) throw new Error(SYNC_NEEDS_BROWSER);
  return response.json();
}
