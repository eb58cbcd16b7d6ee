// The sync service's five requests over an in-memory vault, as the fake peers answer them:
// a bearer token (never a cookie), the manifest, and notes with versions (409 when stale).
import { sendJson } from './https-server.mjs';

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
