// A small HTTPS server for fake peers in tests: 127.0.0.1 only, the test server's
// certificate, and it stops by itself after an idle or a total time. Routes are the
// caller's handler; withCors() makes the page's fetches see every answer.
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repository = join(dirname(fileURLToPath(import.meta.url)), '..', '..');

// The folder of the test TLS material made by the build (scripts/make-test-pki.sh).
export function testTlsDir() {
  return process.env.VELLUMRY_TEST_TLS_DIR || join(repository, 'build', 'test-tls');
}

// The build's fixed test ports and TLS folder (build/test-config.json).
export function testConfig(buildDir = join(repository, 'build')) {
  return JSON.parse(readFileSync(join(buildDir, 'test-config.json'), 'utf8'));
}

// Answers preflights and adds Access-Control-Allow-Origin to every answer, errors included,
// so that a page sees the status rather than a network failure.
export function withCors(handler, { methods = 'GET, PUT, POST, DELETE', headers = 'authorization, content-type' } = {}) {
  return (req, res) => {
    res.setHeader('Access-Control-Allow-Origin', req.headers.origin || '*');
    res.setHeader('Vary', 'Origin');
    if (req.method === 'OPTIONS' && req.headers['access-control-request-method']) {
      res.writeHead(204, {
        'Access-Control-Allow-Methods': methods,
        'Access-Control-Allow-Headers': req.headers['access-control-request-headers'] || headers,
        'Access-Control-Max-Age': '600',
      });
      res.end();
      return;
    }
    return handler(req, res);
  };
}

// Reads a request body whole, as a Buffer.
export async function readBody(req) {
  const parts = [];
  for await (const part of req) parts.push(part);
  return Buffer.concat(parts);
}

// Answers a JSON value with a status.
export function sendJson(res, status, value) {
  const text = JSON.stringify(value);
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

/**
 * Starts the server. Options:
 *   handler(req, res)  the routes (may be async; a throw answers 500)
 *   port               0 for any free port (default), or a fixed one
 *   cert               base name of the key pair in the TLS folder: 'server' or 'foreign-server'
 *   idleMs, totalMs    it closes itself after this long without a request, or in all
 * Answers { port, origin, requests, close() }; `requests` logs "METHOD /path" lines.
 */
export async function startHttpsServer({
  handler,
  port = 0,
  cert = 'server',
  tlsDir = testTlsDir(),
  idleMs = 60_000,
  totalMs = 600_000,
} = {}) {
  const requests = [];
  const server = createServer(
    { key: readFileSync(join(tlsDir, `${cert}.key`)), cert: readFileSync(join(tlsDir, `${cert}.pem`)) },
    async (req, res) => {
      requests.push(`${req.method} ${req.url}`);
      idle.refresh();
      try {
        await handler(req, res);
      } catch (error) {
        if (!res.headersSent) sendJson(res, 500, { error: String(error?.message ?? error) });
        else res.destroy();
      }
    },
  );
  const close = () =>
    new Promise((resolve) => {
      clearTimeout(idle);
      clearTimeout(total);
      server.close(() => resolve());
      server.closeAllConnections();
    });
  const idle = setTimeout(close, idleMs).unref();
  const total = setTimeout(close, totalMs).unref();
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const bound = server.address().port;
  return { port: bound, origin: `https://127.0.0.1:${bound}`, requests, close, server };
}
