// The real program in a normal run (window shown, fresh home) under Xvfb with openbox, for
// typing with real X keys (xdotool, or the X test extension), which a keyboard's keys are
// like: nothing waits for the program to take them. Used by the end-to-end tests of closing
// right after keys and by the benchmark of keys drawn while saving.
import { spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';

import * as h from './harness.mjs';
import { openLargeNotebook } from './largeNotebook.mjs';
import { markdownFiles } from './noteFiles.mjs';
import { findWindow, grab, poll, windowManagerRunning, xdotool } from './screen.mjs';

const started = [];

/** Starts a process group of its own; stopShown() ends every one left. Its output is shown
 *  with VELLUMRY_SHOWN_OUTPUT=1. */
function start(command, args, env) {
  const stdio = process.env.VELLUMRY_SHOWN_OUTPUT === '1' ? ['ignore', 'inherit', 'inherit'] : 'ignore';
  const child = spawn(command, args, { env, detached: true, stdio });
  started.push(child);
  return child;
}

export function stopShown() {
  for (const child of started.splice(0)) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
}

export const ended = (child) => child.exitCode !== null || child.signalCode !== null;

/** Makes a notebook of `count` notes of about 2 KB in a test-mode run and answers its folder. */
export async function largeNotebookFolder(display, count) {
  const run = await h.startProgram(display);
  await openLargeNotebook(run.session, count, 2048, { focus: false });
  await h.closeProgram(run);
  return join(run.testDir, 'notebook');
}

/** Waits until two captures of the rectangle in a row are the same picture: drawn and at rest. */
async function settled(display, { x, y, width, height }) {
  let previous = null;
  await poll(
    'the window to settle',
    () => {
      const shot = grab(display);
      const sample = [];
      for (let py = y; py < y + height; py += 11) {
        for (let px = x; px < x + width; px += 11) sample.push(shot.rgb(px, py).join());
      }
      const key = sample.join(';');
      const same = key === previous;
      previous = key;
      return same;
    },
    400,
  );
}

/**
 * Starts the program shown on display `d`, with a window manager, on a fresh home (with
 * `notebook`, a notebook folder, copied in as its notebook), and opens a new note with Ctrl+N,
 * its title field focused. Answers { program, main, documents }: `main` is the notebook
 * window's place as xdotool reports it (its frame's corner, its content's size).
 */
export async function startShownWithNewNote(d, notebook = null) {
  const home = h.tempFolder('vellumry-shown-');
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

  // Past the start-up update check ("Open notebook now") to the notebook: once it shows,
  // Ctrl+N adds a note, saved as a file of its own. Notes are counted once the index is on
  // disk: a save writes it after every note file, and a count taken while the welcome notebook
  // was still being written grew without a new note.
  const indexed = () =>
    existsSync(documents) && readdirSync(documents).some((name) => existsSync(join(documents, name, '.quorvale', 'notebook.json')));
  const notes = () => (indexed() ? markdownFiles(documents).length : 0);
  let count = notebook ? notes() : 0;
  await poll(
    'a new note',
    async () => {
      if (count === 0) {
        count = notes(); // the welcome notebook is written once it shows
        if (count === 0) click(740, 580);
        return false;
      }
      if (notes() > count) return true;
      xdotool(d, 'windowactivate', '--sync', main.id);
      click(740, 580);
      xdotool(d, 'key', 'ctrl+n');
      return poll('the new note saved', () => notes() > count, 100, 3000).catch(() => false);
    },
    500,
    // A large notebook's first save copies it whole first.
    300_000,
  );
  // The new note drawn, its title field focused: what a user waits for before typing.
  await settled(d, main);
  return { program, main, documents };
}
