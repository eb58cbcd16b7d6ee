// Screenshots of the real program in a normal run under Xvfb and openbox (window shown, fresh
// home, 1280x950): the sidebar of a notebook with 25 tags, at its top and scrolled to its foot
// with the wheel, and a note of many kinds of Markdown in the Write view in the dark theme.
// The change-logs are added to the notebook folder between a first and a second start, as files
// edited outside the program are.
//   node scripts/xvfb-shots-sidebar.mjs [build dir] [output dir]
// Needs Xvfb, openbox, xdotool, xwd and xprop.
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { findWindow, grab, missingTools, savePng, xdotool } from '../e2e/screen.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const build = resolve(process.argv[2] ?? join(repo, 'build'));
const out = resolve(process.argv[3] ?? join(repo, 'docs', 'screenshots'));
const missing = [...missingTools(), ...(existsSync(join(build, 'vellumry')) ? [] : [join(build, 'vellumry')])];
if (missing.length > 0) {
  console.error(`missing: ${missing.join(', ')}`);
  process.exit(1);
}
mkdirSync(out, { recursive: true });

const display = [...Array(10).keys()].map((n) => `:${90 + n}`).find((name) => !existsSync(`/tmp/.X11-unix/X${name.slice(1)}`));
if (!display) {
  console.error('no free display between :90 and :99');
  process.exit(1);
}

const work = mkdtempSync(join(tmpdir(), 'vellumry-shots-'));
const home = join(work, 'home');
const notebook = join(home, 'Documents', 'Quorvale Notes');
mkdirSync(notebook, { recursive: true });
mkdirSync(join(work, 'runtime'), { mode: 0o700 });
const env = { HOME: home, XDG_RUNTIME_DIR: join(work, 'runtime'), DISPLAY: display, PATH: '/usr/bin:/bin' };
const children = [];
const start = (command, args) => {
  const child = spawn(command, args, { env, cwd: work, stdio: 'ignore', detached: true });
  children.push(child);
  return child;
};

async function poll(what, check) {
  for (let tries = 0; tries < 240; tries += 1) {
    const value = check();
    if (value) return value;
    await sleep(500);
  }
  throw new Error(`timed out waiting for ${what}`);
}

// 18 tags here and the welcome notes' 7.
function addChangeLogs() {
  const folder = join(notebook, 'Change logs');
  mkdirSync(folder, { recursive: true });
  const tags = Array.from({ length: 18 }, (_, i) => `#${109 + i * 31}`);
  for (let i = 0; i < 6; i += 1) {
    const fixed = tags.slice(i * 3, i * 3 + 3).join(', ');
    writeFileSync(join(folder, `CHANGELOG ${i + 1}.md`), `# Changes in 2.${i}.0\n\n- Fixed ${fixed}.\n- See https://example.com/releases/2.${i}.0\n`);
  }
  writeFileSync(
    join(folder, 'README.md'),
    [
      '# Getting started with the *parser*',
      '',
      'Install it with `npm install parser`, then read [the guide](https://example.com/docs/guide/ "Guide") or <https://example.com/raw>.',
      '',
      '> Note: a **quoted** line, with an escape \\* and an entity &amp;.',
      '',
      '- first item',
      '- [ ] a task',
      '1. numbered',
      '',
      '---',
      '',
      '```typescript',
      'const answer: number = 42;',
      '```',
      '',
      '<div class="box" data-x="1">Some HTML</div>',
      '<!-- a comment -->',
      '',
      '[guide]: https://example.com/reference "Reference"',
      '',
    ].join('\n'),
  );
}

try {
  start('Xvfb', [display, '-screen', '0', '1600x1000x24', '-nolisten', 'tcp']);
  await poll('the X server', () => existsSync(`/tmp/.X11-unix/X${display.slice(1)}`));
  start('openbox', []);
  await sleep(1000);

  // A first start makes the notebook; the change-logs are taken in at the next.
  const first = start(join(build, 'vellumry'), []);
  await poll('the first notebook', () => existsSync(join(notebook, '.quorvale', 'notebook.json')));
  const firstWindow = await poll('the first window', () => findWindow(display, '^Vellumry'));
  await sleep(2000);
  xdotool(display, 'windowclose', firstWindow.id);
  await poll('the first run to end', () => first.exitCode !== null);
  addChangeLogs();

  start(join(build, 'vellumry'), []);
  let win = await poll('the window', () => findWindow(display, '^Vellumry'));
  xdotool(display, 'windowsize', win.id, '1280', '950');
  xdotool(display, 'windowmove', win.id, '0', '0');
  await sleep(10000); // the page loads and draws the first note
  win = findWindow(display, '^Vellumry');
  const rect = { x: win.x, y: win.y, width: win.width, height: win.height };
  const shot = (name) => {
    savePng(grab(display), rect, join(out, `${name}.png`));
    console.log(join(out, `${name}.png`));
  };
  const move = (x, y) => xdotool(display, 'mousemove', String(win.x + x), String(win.y + y));
  const park = async () => {
    move(700, 940);
    await sleep(1000);
  };

  await park();
  shot('xvfb-sidebar-25-tags');
  move(120, 500);
  await sleep(500);
  for (let i = 0; i < 15; i += 1) xdotool(display, 'click', '5');
  await park();
  shot('xvfb-sidebar-25-tags-scrolled');

  xdotool(display, 'key', 'ctrl+k');
  await sleep(800);
  xdotool(display, 'type', '--delay', '80', 'README');
  await sleep(1500);
  xdotool(display, 'key', 'Return');
  await sleep(1500);
  xdotool(display, 'key', 'Escape');
  await sleep(500);
  move(645, 125); // the view switch's "Write"
  xdotool(display, 'click', '1');
  await park();
  await sleep(1000);
  shot('xvfb-write-highlighting-dark');
} finally {
  for (const child of children.reverse()) {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  }
  await sleep(500);
  rmSync(work, { recursive: true, force: true });
}
