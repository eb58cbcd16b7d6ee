// A sync service on http loopback for the browser tests: CORS on every answer (errors
// included), 401 for a wrong bearer token, payloads stored as they arrive.

import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface FakeSyncService {
  origin: string;
  token: string;
  vaultId: string;
  stored: Map<string, { version: number; payload: unknown }>;
  puts: string[];
  /** Manifest requests seen. */
  readonly manifests: number;
  kit(endpoint?: string): string;
  /** Holds the manifest's answers until the returned release is called. */
  holdManifest(): () => void;
  close(): Promise<void>;
}

const secret = (seed: number) => Buffer.alloc(32, seed).toString('base64url');

export async function startFakeSyncService(): Promise<FakeSyncService> {
  const token = secret(7);
  const vaultId = '0b5d2f8e-1c3a-4e6f-9a7b-8c9d0e1f2a3b';
  const stored = new Map<string, { version: number; payload: unknown }>();
  const puts: string[] = [];
  let manifestGate: Promise<void> = Promise.resolve();
  let manifests = 0;
  const send = (request: IncomingMessage, response: ServerResponse, status: number, body?: unknown) => {
    response.writeHead(status, {
      'Access-Control-Allow-Origin': request.headers.origin ?? '*',
      'Access-Control-Allow-Methods': 'GET, PUT, POST',
      'Access-Control-Allow-Headers': 'authorization, content-type',
      'Content-Type': 'application/json',
    });
    response.end(body === undefined ? '' : JSON.stringify(body));
  };
  const server = createServer((request, response) => {
    let text = '';
    request.on('data', (piece) => (text += piece));
    request.on('end', () => {
      if (request.method === 'OPTIONS') return send(request, response, 204);
      if (request.headers.authorization !== `Bearer ${token}` || request.headers.cookie) {
        return send(request, response, 401, { error: 'Unauthorised.' });
      }
      const path = (request.url ?? '').replace(`/api/sync/vaults/${vaultId}`, '');
      if (path === '/manifest') {
        manifests += 1;
        void manifestGate.then(() => send(request, response, 200, { notes: [...stored].map(([id, n]) => ({ id, version: n.version })) }));
        return;
      }
      const id = /^\/notes\/([^/]+)$/.exec(path)?.[1];
      if (id && request.method === 'GET') return send(request, response, 200, stored.get(id));
      if (id && request.method === 'PUT') {
        const { baseVersion, payload } = JSON.parse(text);
        const version = stored.get(id)?.version ?? 0;
        if (baseVersion !== version) return send(request, response, 409, { error: 'Stale.' });
        stored.set(id, { version: version + 1, payload });
        puts.push(id);
        return send(request, response, 200, { version: version + 1 });
      }
      send(request, response, 404, { error: 'No such route.' });
    });
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  return {
    origin,
    token,
    vaultId,
    stored,
    puts,
    get manifests() {
      return manifests;
    },
    kit: (endpoint = origin) => `qn1.${Buffer.from(JSON.stringify({ endpoint, token, vaultId, key: secret(9) })).toString('base64url')}`,
    holdManifest: () => {
      let release = () => {};
      manifestGate = new Promise((done) => (release = done));
      return release;
    },
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
