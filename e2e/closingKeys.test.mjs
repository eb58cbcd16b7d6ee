// Closing right after real keys keeps every one of them. A normal run (window shown, fresh
// home) under Xvfb with openbox, typed with xdotool, which goes through the X server like a
// keyboard and does not wait for the page to take a key (WebDriver's keys do): a new note's
// line at 30 ms a key, then the window closed within milliseconds of the last key by Alt+F4,
// by the title bar's Close and by SIGTERM, in the welcome notebook and in one of 2,000 notes.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from './harness.mjs';
import { openLargeNotebook } from './largeNotebook.mjs';
import { markdownFiles, noteFileWith } from './noteFiles.mjs';
import { findWindow, missingTools, windowManagerRunning, xdotool } from './screen.mjs';

const missing = h.skipReason ? [] : missingTools();
const KEY_DELAY_MS = '30';

/** Polls `check` every `interval` ms until it answers a value; fails after `limit` ms. */
async function poll(what, check, interval = 300, limit = 90_000) {
  const deadline = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await sleep(interval);
  }
}

const started = [];
function start(command, args, env) {
  const child = spawn(command, args, { env, detached: true, stdio: 'ignore' });
  started.push(child);
  return child;
}
after(() => {
  for (const child of started) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
});

const ended = (child) => child.exitCode !== null || child.signalCode !== null;

// Each way out, right after the last key (xdotool ends once it has sent it). `main` is the
// notebook window's place as xdotool reports it: its frame's corner, its content's size.
const WAYS = [
  { name: 'Alt+F4', close: (d) => xdotool(d, 'key', 'alt+F4') },
  {
    name: "the title bar's Close",
    // openbox draws Close at the right end of the title bar.
    close: (d, main) => xdotool(d, 'mousemove', String(main.x + main.width - 21), String(main.y + 16), 'click', '1'),
  },
  { name: 'SIGTERM', close: (_d, _main, program) => process.kill(program.pid, 'SIGTERM') },
];

/**
 * Starts the program on a fresh home (with `notebook`, a notebook folder to start on, copied in),
 * opens a new note with Ctrl+N, types its title and a line, closes it the given way, and
 * answers the line and the note file's text once the program has ended.
 */
async function typeThenClose(display, way, tag, notebook) {
  const d = display();
  const home = h.tempFolder('vellumry-keys-');
  const runtime = join(home, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  const documents = join(home, 'Documents');
  if (notebook) cpSync(notebook, join(documents, 'Quorvale Notes'), { recursive: true });
  const env = { HOME: home, XDG_RUNTIME_DIR: runtime, DISPLAY: d, PATH: process.env.PATH, GDK_BACKEND: 'x11' };
  if (!windowManagerRunning(d)) {
    start('openbox', [], env);
    await poll('the window manager', () => windowManagerRunning(d));
  }
  const program = start(h.binary, [], env);
  const main = await poll('the notebook window', () => findWindow(d, '^Vellumry$'));
  const click = (x, y) => xdotool(d, 'mousemove', String(main.x + x), String(main.y + y), 'click', '1');

  // Past the start-up update check ("Open notebook now") to the notebook: once it shows, Ctrl+N
  // adds a note, saved as a file of its own.
  const before = () => (existsSync(documents) ? markdownFiles(documents).length : 0);
  let count = notebook ? before() : 0;
  await poll(
    'a new note',
    async () => {
      if (!notebook && count === 0) {
        count = before(); // the welcome notebook is written once it shows
        if (count === 0) click(740, 580);
        return false;
      }
      if (before() > count) return true;
      xdotool(d, 'windowactivate', '--sync', main.id);
      click(740, 580);
      xdotool(d, 'key', 'ctrl+n');
      return poll('the new note saved', () => before() > count, 100, 3000).catch(() => false);
    },
    500,
  );
  const title = `${tag} title`;
  const line = `typed ${tag}: 0123456789 abcdefghij END`;
  xdotool(d, 'type', '--delay', KEY_DELAY_MS, title);
  xdotool(d, 'key', 'Return');
  xdotool(d, 'type', '--delay', KEY_DELAY_MS, line);
  way.close(d, main, program);
  await poll('the program to end', () => ended(program), 100, 60_000);

  const file = noteFileWith(documents, `typed ${tag}:`);
  assert.ok(file, `a note file holds the start of the line typed for ${way.name}`);
  return { line, text: readFileSync(file, 'utf8') };
}

/** Makes a notebook of `count` notes once, in a test-mode run, and answers its folder. */
async function largeNotebookFolder(display, count) {
  const run = await h.startProgram(display());
  await openLargeNotebook(run.session, count, 2048, { focus: false });
  await h.closeProgram(run);
  return join(run.testDir, 'notebook');
}

if (missing.length > 0) {
  test('closing right after real keys keeps them', { skip: `missing ${missing.join(', ')}: run scripts/setup.sh --tests` }, () => {});
} else {
  h.endToEnd('end-to-end tests of closing right after real keys', (display) => {
    describe('every key typed before the close is in the note file', () => {
      let large;
      before(async () => {
        large = await largeNotebookFolder(display, 2000);
      });
      for (const [index, way] of WAYS.entries()) {
        test(`the welcome notebook, closed by ${way.name}`, async () => {
          const { line, text } = await typeThenClose(display, way, `w${index}`, null);
          assert.ok(text.includes(line), `the whole line is saved: ${JSON.stringify(text.slice(-80))}`);
        });
        test(`a notebook of 2,000 notes, closed by ${way.name}`, async () => {
          const { line, text } = await typeThenClose(display, way, `l${index}`, large);
          assert.ok(text.includes(line), `the whole line is saved: ${JSON.stringify(text.slice(-80))}`);
        });
      }
    });
  });
}
