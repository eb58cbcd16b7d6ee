// The fake update feed as a child process: serves release 1.4.0 whose payload is the file
// given. Prints {"port": N} on its first line and ends when its standard input closes.
import { readFileSync } from 'node:fs';
import { startUpdateFeed } from './update-feed.mjs';

const feed = await startUpdateFeed({ release: { version: '1.4.0', payload: readFileSync(process.argv[2]) } });
process.stdout.write(`${JSON.stringify({ port: feed.port })}\n`);
process.stdin.on('end', () => process.exit(0));
process.stdin.on('close', () => process.exit(0));
process.stdin.resume();
