// Builds desktop-dist when it is missing or older than any input of the page build,
// so that `npm run test:browser` always tests the current page.
import { spawnSync } from 'node:child_process';
import { readdirSync, statSync, existsSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const notes = join(dirname(fileURLToPath(import.meta.url)), '..');
const output = join(notes, '..', 'desktop-dist', 'index.html');

function newest(path) {
  if (!existsSync(path)) return 0;
  const info = statSync(path);
  if (!info.isDirectory()) return info.mtimeMs;
  let latest = info.mtimeMs;
  for (const entry of readdirSync(path)) latest = Math.max(latest, newest(join(path, entry)));
  return latest;
}

const inputs = [
  join(notes, 'src'),
  join(notes, 'index.html'),
  join(notes, 'vite.config.ts'),
  join(notes, 'package-lock.json'),
  join(notes, 'tsconfig.json'),
  join(notes, '..', 'public'),
];
const built = existsSync(output) ? statSync(output).mtimeMs : 0;
const stale = built === 0 || inputs.some((input) => newest(input) > built);
if (stale) {
  console.log('desktop-dist is missing or stale: building the page first');
  const run = spawnSync('npm', ['run', 'build'], { cwd: notes, stdio: 'inherit' });
  if (run.status !== 0) process.exit(run.status ?? 1);
} else {
  console.log('desktop-dist is up to date');
}
