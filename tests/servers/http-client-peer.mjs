// The peer of the HTTP client's tests. Prints {"port": N} on its first line and ends when
// its standard input closes (so it ends with the test process) or after a minute idle.
//   /echo            200, JSON of the method, headers and body it got
//   /bytes?n=N       200, N bytes with Content-Length
//   /chunked?n=N     200, N bytes without a length, in 256 KiB writes
//   /status?code=C   status C with a JSON body (n more bytes of padding)
//   /redirect        302 to /target (which it logs if ever asked for)
//   /stall?n=N       a length of 100, N bytes (10 when not given), then nothing
//   /silent          nothing at all, not even a status line
//   /hits            the "METHOD /path" lines of every earlier request
import { readBody, sendJson, startHttpsServer } from './https-server.mjs';

// Bytes 0..250 repeated; the longest one made is kept, so large bodies are made once.
let longest = Buffer.alloc(0);
const pattern = (n) => {
  if (n > longest.length) {
    longest = Buffer.alloc(n);
    for (let i = 0; i < n; i++) longest[i] = i % 251;
  }
  return longest.subarray(0, n);
};

const peer = await startHttpsServer({
  cert: process.argv[2] || 'server',
  idleMs: 60_000,
  handler: async (req, res) => {
    const url = new URL(req.url, 'https://127.0.0.1');
    const n = Number(url.searchParams.get('n') ?? 0);
    switch (url.pathname) {
      case '/echo': {
        const body = (await readBody(req)).toString('utf8');
        return sendJson(res, 200, { method: req.method, headers: req.headers, body });
      }
      case '/bytes':
        res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': n });
        return res.end(pattern(n));
      case '/chunked': {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        const bytes = pattern(n);
        for (let at = 0; at < n; at += 256 * 1024) res.write(bytes.subarray(at, at + 256 * 1024));
        return res.end();
      }
      case '/status':
        return sendJson(res, Number(url.searchParams.get('code')), { error: 'as asked', padding: 'x'.repeat(n) });
      case '/redirect':
        res.writeHead(302, { Location: '/target', 'Content-Length': 0 });
        return res.end();
      case '/stall':
        res.writeHead(200, { 'Content-Length': 100 });
        if (url.searchParams.has('n')) res.flushHeaders();
        res.write(pattern(url.searchParams.has('n') ? n : 10));
        return; // never ends
      case '/silent':
        return; // never answers
      case '/hits':
        return sendJson(res, 200, peer.requests.slice(0, -1));
      default:
        return sendJson(res, 404, { error: 'no such route' });
    }
  },
});
process.stdout.write(`${JSON.stringify({ port: peer.port })}\n`);
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
process.stdin.resume();
