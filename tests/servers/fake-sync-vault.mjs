// The sync service's five requests over an in-memory vault, as the fake peers answer them:
// a bearer token (never a cookie), the manifest, and notes with versions (409 when stale).
import { readBody, sendJson, withCors } from './https-server.mjs';

/** Answers a request under /api/sync/ from `stored` (id -> { version, payload }). */
export function answerSync(req, res, text, stored, token) {
  if (req.headers.authorization !== `Bearer ${token}` || req.headers.cookie) return sendJson(res, 401, { error: 'No.' });
  const path = req.url.replace(/^\/api\/sync\/vaults\/[^/]+/, '');
  if (path === '/manifest') return sendJson(res, 200, { notes: [...stored].map(([id, n]) => ({ id, version: n.version })) });
  const noteId = /^\/notes\/([^/]+)$/.exec(path)?.[1];
  if (noteId && req.method === 'GET') return sendJson(res, 200, stored.get(noteId));
  if (noteId && req.method === 'PUT') {
    const { baseVersion, payload } = JSON.parse(text);
    const version = stored.get(noteId)?.version ?? 0;
    if (baseVersion !== version) return sendJson(res, 409, { error: 'Stale.' });
    stored.set(noteId, { version: version + 1, payload });
    return sendJson(res, 200, { version: version + 1 });
  }
  return sendJson(res, 404, { error: 'No such route.' });
}

/** A success whose body never ends: the headers at once, then one blank every `everyMs`. */
export function trickle(res, everyMs) {
  res.writeHead(200, { 'Content-Type': 'application/json' });
  res.write('{');
  const drip = setInterval(() => res.write(' '), everyMs);
  res.once('close', () => clearInterval(drip));
}

/**
 * A huge answer made as it is sent, never held: `opening`, then `piece` repeated until
 * `bytes` are out (or the reader hangs up). Answers a promise of the bytes actually sent.
 */
export function flood(res, { status = 200, bytes, opening = '', piece = ' ', headers = {} }) {
  res.writeHead(status, { 'Content-Type': 'application/json', ...headers });
  const block = Buffer.from(piece.repeat(Math.max(1, Math.floor(65_536 / piece.length))));
  let sent = 0;
  return new Promise((resolve) => {
    let closed = false;
    res.once('close', () => {
      closed = true;
      resolve(sent);
    });
    const pump = () => {
      while (!closed && sent < bytes) {
        sent += block.length;
        if (!res.write(block)) return void res.once('drain', pump);
      }
      if (!closed) res.end();
    };
    if (opening) {
      sent += Buffer.byteLength(opening);
      res.write(opening);
    }
    pump();
  });
}

/**
 * A plain-HTTP loopback sync service over `stored`, for the page's sync client (which may
 * speak http to 127.0.0.1). `answer(req, res, text)` may take a request first by
 * answering true (or by never answering: a silent server). Ends with close().
 */
export async function startLoopbackSyncService({ token, stored = new Map(), answer = () => false }) {
  const { createServer } = await import('node:http');
  const requests = [];
  const server = createServer(
    withCors(async (req, res) => {
      const text = (await readBody(req)).toString('utf8');
      requests.push(`${req.method} ${req.url.replace(/^\/api\/sync\/vaults\/[^/]+/, '')}`);
      if (await answer(req, res, text)) return;
      answerSync(req, res, text, stored, token);
    }),
  );
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    stored,
    requests,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
