// An in-memory sync service for the sync client's tests, answered through a stubbed fetch.
import { vi } from 'vitest';
import type { SyncConnection, SyncState } from '../model/types';
import { toBase64Url } from './base64url';

export const secret = (seed: number) => toBase64Url(new Uint8Array(32).fill(seed));

/** The connection the tests' passes use against the in-memory service. */
export const testConnection: SyncConnection = {
  endpoint: 'https://sync.test',
  token: secret(1),
  vaultId: '0b5d2f8e-1c3a-4e6f-9a7b-8c9d0e1f2a3b',
  key: secret(2),
};

export const emptyState = (): SyncState => ({ versions: {} });

export interface StoredNote {
  version: number;
  payload: { iv: string; ciphertext: string };
}

export interface FakeSyncServer {
  notes: Map<string, StoredNote>;
  joins: { id: string; publicKey: string }[];
  approvals: Record<string, unknown>[];
  requests: { method: string; path: string; body: unknown }[];
  /** Answers a request itself when it returns a Response. */
  intercept?: (method: string, path: string, body: unknown) => Response | Promise<Response> | undefined;
  /** Runs before a note GET is answered (a user typing during the pass). */
  onGet?: (id: string) => void;
  restore(): void;
}

const json = (status: number, body?: unknown) =>
  new Response(body === undefined ? null : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });

export function startFakeSyncServer(token: string, vaultId: string, origin = 'https://sync.test'): FakeSyncServer {
  const server: FakeSyncServer = {
    notes: new Map(),
    joins: [],
    approvals: [],
    requests: [],
    restore: () => vi.unstubAllGlobals(),
  };
  const base = `${origin}/api/sync/vaults/${vaultId}`;
  vi.stubGlobal('fetch', async (input: string, init: RequestInit = {}) => {
    init.signal?.throwIfAborted();
    const method = init.method ?? 'GET';
    const body: unknown = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
    const path = input.startsWith(base) ? input.slice(base.length) : input;
    server.requests.push({ method, path, body });
    if (init.credentials !== 'omit') return json(400, { error: 'credentials were sent' });
    const own = await server.intercept?.(method, path, body);
    if (own) return own;
    if ((init.headers as Record<string, string>).Authorization !== `Bearer ${token}`) return json(401, { error: 'no' });
    if (method === 'GET' && path === '/manifest') {
      return json(200, { notes: [...server.notes].map(([id, note]) => ({ id, version: note.version })) });
    }
    const note = /^\/notes\/([^/]+)$/.exec(path);
    if (note && method === 'GET') {
      server.onGet?.(note[1]);
      const stored = server.notes.get(note[1]);
      return stored ? json(200, stored) : json(404, { error: 'missing' });
    }
    if (note && method === 'PUT') {
      const { baseVersion, payload } = body as { baseVersion: number; payload: StoredNote['payload'] };
      const current = server.notes.get(note[1])?.version ?? 0;
      if (baseVersion !== current) return json(409, { error: 'stale' });
      server.notes.set(note[1], { version: current + 1, payload });
      return json(200, { version: current + 1 });
    }
    if (method === 'GET' && path === '/joins') return json(200, { requests: server.joins });
    if (method === 'POST' && path === '/joins/approve') {
      server.approvals.push(body as Record<string, unknown>);
      return new Response(null, { status: 204 });
    }
    return json(404, { error: 'no route' });
  });
  return server;
}

export { json as jsonResponse };
