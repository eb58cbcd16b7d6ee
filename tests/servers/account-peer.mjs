// An account service for the device link's transport tests. Prints {"port": N} and ends
// when its standard input closes. The request body's "id" picks the answer:
//   "start"   201 {"expiresAt"} as the start request is answered
//   "moved"   301 to /elsewhere (logged if ever followed)
//   "full"    200 with a body of exactly 16,384 bytes
//   "over"    200 with a body of 16,385 bytes
//   "silent"  no answer at all
// and GET /hits lists the paths asked for.
import { readBody, sendJson, startHttpsServer } from './https-server.mjs';

const hits = [];
const padded = (size) => {
  const head = '{"status":"pending"}';
  return head + ' '.repeat(size - head.length);
};

const peer = await startHttpsServer({
  cert: process.argv[2] || 'server',
  idleMs: 60_000,
  handler: async (req, res) => {
    hits.push(req.url);
    if (req.method === 'GET' && req.url === '/hits') return sendJson(res, 200, hits);
    const { id } = JSON.parse((await readBody(req)).toString('utf8') || '{}');
    if (req.headers['content-type'] !== 'application/json') return sendJson(res, 415, {});
    switch (id) {
      case 'start':
        return sendJson(res, 201, { expiresAt: Date.now() + 600_000 });
      case 'moved':
        res.writeHead(301, { Location: '/elsewhere' });
        return res.end();
      case 'full':
      case 'over':
        res.writeHead(200, { 'Content-Type': 'application/json' });
        return res.end(padded(id === 'full' ? 16_384 : 16_385));
      case 'silent':
        return;
      default:
        return sendJson(res, 404, {});
    }
  },
});
process.stdout.write(`${JSON.stringify({ port: peer.port })}\n`);
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
process.stdin.resume();
