// Approving a browser that waits to join this vault, by the code it shows.
import { isObject } from '../lib/isObject';
import type { SyncConnection } from '../model/types';
import { formatConnectionKit } from './kit';
import { isJoinRequest, linkCode, sealConnectionKit, type JoinRequest } from './linkSeal';
import { JOINS_BUDGET, SMALL_BUDGET } from './answerBudget';
import { bearerHeaders, boundedFetch, SYNC_TIMEOUT_MS } from './syncRequest';

export const CODE_SHAPE = 'Enter the six-character code the new device shows.';
export const JOINS_UNSUPPORTED = 'This sync server cannot approve devices. Copy this device’s connection kit to the new device instead.';
export const JOINS_REVOKED = 'This device’s sync access was revoked, so it cannot approve others. Reconnect it first.';
export const JOINS_FAILED = 'Could not check for devices waiting to join. Try again.';
export const CODE_NO_MATCH = 'That code doesn’t match a device waiting to join. Check the code on the new device.';
export const NOBODY_WAITING = 'No device is waiting to join this vault. On the new device, choose Join your vault first.';
export const JOINS_UNREADABLE = 'The sync server’s list of devices waiting to join could not be read. Try again.';
export const APPROVAL_NOT_SENT = 'The approval could not be sent. Try again.';

/** Upper case without blanks or "-", with O read as 0 and I, L as 1; null when not a code. */
export function normaliseLinkCode(typed: string): string | null {
  const code = typed.toUpperCase().replace(/[\s-]/g, '').replace(/O/g, '0').replace(/[IL]/g, '1');
  return /^[0-9A-HJKMNP-TV-Z]{6}$/.test(code) ? code : null;
}

/** Both requests are bounded like every sync request, so the form never waits forever. */
export async function approveJoinRequest(connection: SyncConnection, typed: string, timeoutMs = SYNC_TIMEOUT_MS): Promise<void> {
  const code = normaliseLinkCode(typed);
  if (!code) throw new Error(CODE_SHAPE);
  const vault = `${connection.endpoint}/api/sync/vaults/${encodeURIComponent(connection.vaultId)}`;
  const headers = bearerHeaders(connection);
  const send = (path: string, init: RequestInit, budget: number) =>
    boundedFetch(`${vault}${path}`, { ...init, headers, credentials: 'omit', cache: 'no-store' }, connection.endpoint, {
      timeoutMs,
      budget,
    });
  const listed = await send('/joins', {}, JOINS_BUDGET);
  if (listed.status === 404) throw new Error(JOINS_UNSUPPORTED);
  if (listed.status === 401 || listed.status === 403) throw new Error(JOINS_REVOKED);
  if (!listed.ok) throw new Error(JOINS_FAILED);
  // A list that cannot be read says so: taking it for an empty one would tell the user that
  // nobody is waiting while the new device may well be.
  const requests = readJoinList(listed.text);
  if (!requests) throw new Error(JOINS_UNREADABLE);
  let match: JoinRequest | null = null;
  for (const request of requests) {
    if (!isObject(request) || !isJoinRequest(request)) continue;
    if (normaliseLinkCode(await linkCode(request.id, request.publicKey)) === code) {
      match = request;
      break;
    }
  }
  if (!match) throw new Error(requests.length > 0 ? CODE_NO_MATCH : NOBODY_WAITING);
  const reply = await sealConnectionKit(formatConnectionKit(connection), match);
  const approved = await send('/joins/approve', { method: 'POST', body: JSON.stringify({ id: match.id, ...reply }) }, SMALL_BUDGET);
  // The service's own words are never shown as ours.
  if (!approved.ok) throw new Error(APPROVAL_NOT_SENT);
}

function readJoinList(text: string): unknown[] | null {
  try {
    const body: unknown = JSON.parse(text);
    return isObject(body) && Array.isArray(body.requests) ? body.requests : null;
  } catch {
    return null;
  }
}
