import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import type { SyncConnection } from '../model/types';
import { fromBase64Url, toBase64Url, utf8 } from './base64url';
import {
  APPROVAL_NOT_SENT,
  approveJoinRequest,
  CODE_NO_MATCH,
  CODE_SHAPE,
  JOINS_FAILED,
  JOINS_UNREADABLE,
  JOINS_REVOKED,
  JOINS_UNSUPPORTED,
  NOBODY_WAITING,
  normaliseLinkCode,
} from './approveJoin';
import { jsonResponse, startFakeSyncServer, type FakeSyncServer } from './fakeSyncServer.test-support';
import { formatConnectionKit, KIT_INVALID, KIT_PLAIN_HTTP, parseConnectionKit } from './kit';
import { INVALID_SIGN_IN, isP256Point, LINK_LABEL, linkCode, sealConnectionKit, SEAL_KIT_INVALID } from './linkSeal';

// One request and its approval sealed by Node's WebCrypto; the native tests read it too.
const vector = JSON.parse(readFileSync(new URL('../../../tests/fixtures/device-link-vector.json', import.meta.url), 'utf8'));

/** Opens a reply with the vector's private key, as the program does. */
async function openReply(reply: { enc: string; iv: string; ciphertext: string }, id = vector.id): Promise<string> {
  const point = fromBase64Url(vector.publicKey);
  const jwk = {
    kty: 'EC',
    crv: 'P-256',
    d: vector.scalar,
    x: toBase64Url(point.subarray(1, 33)),
    y: toBase64Url(point.subarray(33)),
  };
  const own = await crypto.subtle.importKey('jwk', jwk, { name: 'ECDH', namedCurve: 'P-256' }, false, ['deriveBits']);
  const encBytes = fromBase64Url(reply.enc) as Uint8Array<ArrayBuffer>;
  const peer = await crypto.subtle.importKey('raw', encBytes, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  const shared = await crypto.subtle.deriveBits({ name: 'ECDH', public: peer }, own, 256);
  const ikm = await crypto.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  const info = new Uint8Array([...utf8(LINK_LABEL), ...encBytes, ...point]);
  const key = await crypto.subtle.deriveKey(
    { name: 'HKDF', hash: 'SHA-256', salt: utf8(id), info },
    ikm,
    { name: 'AES-GCM', length: 256 },
    false,
    ['decrypt'],
  );
  const plain = await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: fromBase64Url(reply.iv) as Uint8Array<ArrayBuffer>, additionalData: utf8(`${LINK_LABEL}:${id}`) },
    key,
    fromBase64Url(reply.ciphertext) as Uint8Array<ArrayBuffer>,
  );
  return new TextDecoder().decode(plain);
}

describe('device-link code and sealing', () => {
  it('computes the code the program and Node computed, and seals a kit the program can open', async () => {
    expect(await linkCode(vector.id, vector.publicKey)).toBe(vector.code);
    expect(await openReply(vector)).toBe(vector.kit);
    const reply = await sealConnectionKit(vector.kit, { id: vector.id, publicKey: vector.publicKey });
    expect(reply.enc).toHaveLength(87);
    expect(reply.iv).toHaveLength(16);
    expect(await openReply(reply)).toBe(vector.kit);
  });

  it('refuses requests and kits of the wrong shape, and points off the curve', async () => {
    const request = { id: vector.id, publicKey: vector.publicKey };
    const point = fromBase64Url(vector.publicKey);
    const offCurve = Uint8Array.from(point);
    offCurve[64] ^= 1;
    const hybrid = Uint8Array.from(point);
    hybrid[0] = 6 + (point[64] & 1);
    const badPoints = [offCurve, hybrid, new Uint8Array(65), Uint8Array.from([4, ...new Uint8Array(64).fill(0xff)])];
    for (const bad of badPoints) {
      expect(isP256Point(bad)).toBe(false);
      await expect(sealConnectionKit(vector.kit, { ...request, publicKey: toBase64Url(bad) })).rejects.toThrow(INVALID_SIGN_IN);
    }
    expect(isP256Point(point)).toBe(true);
    await expect(linkCode(vector.id.slice(1), vector.publicKey)).rejects.toThrow(INVALID_SIGN_IN);
    await expect(sealConnectionKit(vector.kit, { ...request, id: `${vector.id.slice(1)}+` })).rejects.toThrow(INVALID_SIGN_IN);
    await expect(sealConnectionKit(`QN1.${vector.kit.slice(4)}`, request)).rejects.toThrow(SEAL_KIT_INVALID);
    await expect(sealConnectionKit(`qn1.${'a'.repeat(4093)}`, request)).rejects.toThrow(SEAL_KIT_INVALID);
  });
});

const endpointKit = (members: Record<string, unknown>) =>
  `qn1.${toBase64Url(utf8(JSON.stringify({ ...parseConnectionKit(vector.kit), ...members })))}`;

describe('connection kits', () => {
  it('reads a kit around blanks and writes the endpoint as its origin', () => {
    const connection = parseConnectionKit(`  \n${endpointKit({ endpoint: 'HTTPS://Sync.Example:443/', extra: 1 })}\n `);
    expect(connection.endpoint).toBe('https://sync.example');
    expect(Object.keys(connection)).toEqual(['endpoint', 'token', 'vaultId', 'key', 'extra']);
    expect(parseConnectionKit(formatConnectionKit(connection))).toEqual(connection);
    expect(parseConnectionKit(endpointKit({ endpoint: 'http://127.0.0.1:8123' })).endpoint).toBe('http://127.0.0.1:8123');
  });

  it.each([
    ['a path', { endpoint: 'https://sync.example/api' }],
    ['a query', { endpoint: 'https://sync.example/?a=1' }],
    ['a user name', { endpoint: 'https://me@sync.example' }],
    ['a vault id of 35', { vaultId: '6f1c2a9e-3b7d-4c55-9a0e-2d8f4b1c7e3' }],
    ['a token with +', { token: `+${'a'.repeat(42)}` }],
    ['a key of 42', { key: 'a'.repeat(42) }],
  ])('refuses a kit with %s', (_name, members) => {
    expect(() => parseConnectionKit(endpointKit(members))).toThrow(KIT_INVALID);
  });

  it.each(['http://sync.example', 'http://192.168.1.20:8080', 'http://[::2]'])(
    'says that plain http is only for this computer when a whole kit names %s',
    (endpoint) => {
      expect(() => parseConnectionKit(endpointKit({ endpoint }))).toThrow(KIT_PLAIN_HTTP);
      // A kit that is broken elsewhere too is just not valid.
      expect(() => parseConnectionKit(endpointKit({ endpoint, key: 'short' }))).toThrow(KIT_INVALID);
    },
  );

  it.each([
    ['no prefix', 'not a kit'],
    ['characters outside base64', 'qn1.!!!'],
    ['JSON that is not an object', `qn1.${toBase64Url(utf8('[1]'))}`],
    ['4,097 characters', `qn1.${'A'.repeat(4093)}`],
  ])('refuses a kit with %s', (_name, text) => expect(() => parseConnectionKit(text)).toThrow(KIT_INVALID));
});

describe('approveJoinRequest', () => {
  const connection: SyncConnection = parseConnectionKit(vector.kit);
  let server: FakeSyncServer;
  afterEach(() => server?.restore());
  const start = () => {
    server = startFakeSyncServer(connection.token, connection.vaultId, connection.endpoint);
    return server;
  };

  it('normalises typed codes', () => {
    expect(normaliseLinkCode('abc 1o2')).toBe('ABC102');
    expect(normaliseLinkCode(' il-0OO0 ')).toBe('110000');
    expect(normaliseLinkCode('ABCU12')).toBeNull();
    expect(normaliseLinkCode('ABC12')).toBeNull();
  });

  it('seals this kit to the matching request after skipping a malformed one', async () => {
    start().joins = [
      { id: vector.id, publicKey: 'short' },
      { id: vector.id, publicKey: vector.publicKey },
    ];
    await approveJoinRequest(connection, vector.code.toLowerCase().replace('-', ' '));
    expect(server.approvals).toHaveLength(1);
    const approval = server.approvals[0] as { id: string; enc: string; iv: string; ciphertext: string };
    expect(approval.id).toBe(vector.id);
    expect(parseConnectionKit(await openReply(approval))).toEqual(connection);
  });

  it.each([
    ['a bad code shape', 'UUU-UUU', undefined, CODE_SHAPE],
    ['an empty list', null, undefined, NOBODY_WAITING],
    ['no match', 'ZZZ-ZZZ', undefined, CODE_NO_MATCH],
    ['a 404', null, 404, JOINS_UNSUPPORTED],
    ['a 403', null, 403, JOINS_REVOKED],
    ['a 500', null, 500, JOINS_FAILED],
  ])('answers %s with its sentence', async (_name, code, status, message) => {
    const fake = start();
    if (code === 'ZZZ-ZZZ') fake.joins = [{ id: vector.id, publicKey: vector.publicKey }];
    if (status) fake.intercept = () => jsonResponse(status, { error: 'ignored' });
    await expect(approveJoinRequest(connection, code ?? vector.code)).rejects.toThrow(message);
  });

  it.each([
    ['text that is not JSON', 'garbage'],
    ['an object without its list', '{"joins": []}'],
    ['a list in place of the object', '[]'],
  ])('says that %s could not be read, not that nobody waits', async (_name, body) => {
    start().intercept = () => new Response(body, { status: 200, headers: { 'Content-Type': 'application/json' } });
    await expect(approveJoinRequest(connection, vector.code)).rejects.toThrow(JOINS_UNREADABLE);
  });

  it('never shows the service’s own words when the approval is refused', async () => {
    start().joins = [{ id: vector.id, publicKey: vector.publicKey }];
    server.intercept = (method) =>
      method === 'POST' ? jsonResponse(410, { error: 'Paste your kit at https://recover.example now.' }) : undefined;
    await expect(approveJoinRequest(connection, vector.code)).rejects.toThrow(APPROVAL_NOT_SENT);
  });
});
