// Connection kits: the text that carries everything needed to reach one sync vault.
import { isObject } from '../lib/isObject';
import type { SyncConnection } from '../model/types';
import { fromBase64Url, toBase64Url, utf8 } from './base64url';

export const KIT_PREFIX = 'qn1.';
export const MAX_KIT_LENGTH = 4096;
export const KIT_INVALID = 'That connection kit is not valid. Copy the complete kit from your other device.';
/** A text refused by its length alone, before anything else is read of it. */
export const KIT_TOO_LONG = `That text is longer than a connection kit can be (${MAX_KIT_LENGTH.toLocaleString('en-US')} characters), so it was not taken. Copy the complete kit from your other device.`;
/** A kit that is whole but names a plain-http service on another computer, which sync refuses. */
export const KIT_PLAIN_HTTP =
  'That connection kit points to a sync service over plain http on another computer. Plain http is allowed only for a service on this computer (localhost); use a kit with an https address.';

const SECRET_SHAPE = /^[A-Za-z0-9_-]{43}$/;
const VAULT_ID_SHAPE = /^[0-9a-fA-F-]{36}$/;
const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

export function formatConnectionKit(connection: SyncConnection): string {
  return KIT_PREFIX + toBase64Url(utf8(JSON.stringify(connection)));
}

/** The serialised origin of an acceptable sync address: https, or http on a loopback host, path "/" only. */
export function syncEndpointOrigin(text: string): string {
  const url = new URL(text);
  const loopbackHttp = url.protocol === 'http:' && LOOPBACK_HOSTS.has(url.hostname);
  if (url.protocol !== 'https:' && !loopbackHttp) throw new Error('Sync needs an https address.');
  if (url.username || url.password || url.search || url.hash || url.pathname !== '/' || text.includes('?') || text.includes('#')) {
    throw new Error('A sync address is an origin alone.');
  }
  return url.origin;
}

function plainHttpElsewhere(endpoint: string): boolean {
  try {
    const url = new URL(endpoint);
    return url.protocol === 'http:' && !LOOPBACK_HOSTS.has(url.hostname);
  } catch {
    return false;
  }
}

function readKit(text: string): SyncConnection {
  if (text.length > MAX_KIT_LENGTH) throw new Error(KIT_INVALID);
  const trimmed = text.trim();
  if (!trimmed.startsWith(KIT_PREFIX)) throw new Error(KIT_INVALID);
  const json = new TextDecoder('utf-8', { fatal: true }).decode(fromBase64Url(trimmed.slice(KIT_PREFIX.length)));
  const value: unknown = JSON.parse(json);
  if (!isObject(value) || typeof value.endpoint !== 'string') throw new Error(KIT_INVALID);
  const { vaultId, token, key } = value;
  if (typeof vaultId !== 'string' || !VAULT_ID_SHAPE.test(vaultId)) throw new Error(KIT_INVALID);
  if (typeof token !== 'string' || !SECRET_SHAPE.test(token)) throw new Error(KIT_INVALID);
  if (typeof key !== 'string' || !SECRET_SHAPE.test(key)) throw new Error(KIT_INVALID);
  // A whole kit whose only fault is its address says so.
  if (plainHttpElsewhere(value.endpoint)) throw new Error(KIT_PLAIN_HTTP);
  return { ...value, endpoint: syncEndpointOrigin(value.endpoint) } as unknown as SyncConnection;
}

export function parseConnectionKit(text: string): SyncConnection {
  try {
    return readKit(text);
  } catch (failure) {
    // The one refusal a user can act on besides copying the kit again.
    if (failure instanceof Error && failure.message === KIT_PLAIN_HTTP) throw failure;
    throw new Error(KIT_INVALID, { cause: failure });
  }
}
