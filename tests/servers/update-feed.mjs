// A fake update feed: stable.json and its signature (raw r||s, signed with the test key)
// and the release's assets, on the test feed port or any port. Knobs change what it
// answers so tests can show each refusal.
import { createHash, createPrivateKey, sign } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startHttpsServer } from './https-server.mjs';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures', 'update');

/** The raw (IEEE P1363) signature of `bytes` by a test key, in base64. */
export function signManifest(bytes, key = 'stable-active.pem') {
  const privateKey = createPrivateKey(readFileSync(join(fixtures, key)));
  return sign('sha256', Buffer.from(bytes), { key: privateKey, dsaEncoding: 'ieee-p1363' }).toString('base64');
}

/**
 * Starts the feed. `release` is { version, payload (Buffer), installer (Buffer, optional: the
 * setup an installed copy updates with) }, or null for no release.
 * Knobs (changeable later through `feed.knobs`): manifest404, redirect, changeByte,
 * truncate, wrongLength, stall (an asset's headers, then nothing), and slow (seconds the
 * whole body takes, in 200 pieces).
 * Answers { port, base, requests, knobs, close() }.
 */
export async function startUpdateFeed({ port = 0, release = null, knobs = {}, publishedMs = Date.now() } = {}) {
  const state = { knobs: { ...knobs } };
  let base = '';
  const manifestFor = () => {
    const folder = `${base}releases/v${release.version}/`;
    return JSON.stringify({
      schema: 1,
      channel: 'stable',
      version: release.version,
      tag: `v${release.version}`,
      published: new Date(publishedMs).toISOString(),
      notesUrl: `${folder}notes.txt`,
      assets: {
        exe: {
          url: `${folder}vellumry-${release.version}-linux-x86_64.exe`,
          size: release.payload.length,
          sha256: createHash('sha256').update(release.payload).digest('hex'),
        },
        ...(release.installer && {
          installer: {
            url: `${folder}vellumry-setup-${release.version}-linux-x86_64.exe`,
            size: release.installer.length,
            sha256: createHash('sha256').update(release.installer).digest('hex'),
          },
        }),
      },
    });
  };
  const server = await startHttpsServer({
    port,
    idleMs: 300_000,
    handler: (req, res) => {
      const path = new URL(req.url, 'https://127.0.0.1').pathname;
      const k = state.knobs;
      if (!release || (k.manifest404 && path.endsWith('.json'))) {
        res.writeHead(404, { 'Content-Length': 0 });
        return res.end();
      }
      if (k.redirect) {
        res.writeHead(302, { Location: '/elsewhere', 'Content-Length': 0 });
        return res.end();
      }
      if (path === '/updates/stable.json') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end(manifestFor());
      }
      if (path === '/updates/stable.json.sig') return res.end(signManifest(manifestFor()));
      if (release.installer && path === `/updates/releases/v${release.version}/vellumry-setup-${release.version}-linux-x86_64.exe`) {
        res.writeHead(200, { 'Content-Length': release.installer.length });
        return res.end(release.installer);
      }
      if (path.startsWith(`/updates/releases/v${release.version}/`) && path.endsWith('.exe')) {
        let body = Buffer.from(release.payload);
        if (k.changeByte) body[0] ^= 1;
        if (k.stall) {
          res.writeHead(200, { 'Content-Length': body.length });
          return res.flushHeaders();
        }
        if (k.truncate) {
          res.writeHead(200);
          return res.end(body.subarray(0, body.length - 1));
        }
        if (k.slow) {
          res.writeHead(200, { 'Content-Length': body.length });
          const piece = Math.ceil(body.length / 200);
          let sent = 0;
          const timer = setInterval(
            () => {
              res.write(body.subarray(sent, sent + piece));
              sent += piece;
              if (sent >= body.length) {
                clearInterval(timer);
                res.end();
              }
            },
            (k.slow * 1000) / 200,
          );
          res.once('close', () => clearInterval(timer));
          return undefined;
        }
        res.writeHead(200, { 'Content-Length': k.wrongLength ? body.length + 1 : body.length });
        return k.wrongLength ? res.end(Buffer.concat([body, Buffer.from('x')])) : res.end(body);
      }
      res.writeHead(404, { 'Content-Length': 0 });
      return res.end();
    },
  });
  base = `${server.origin}/updates/`;
  return { port: server.port, base, requests: server.requests, knobs: state.knobs, close: () => server.close() };
}
