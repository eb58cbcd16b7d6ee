#!/usr/bin/env node
// Pathological notes in the real program (WebKitGTK): each note of the table in
// notes/test/pathologicalNotes.ts (containers nested deep, each delimiter repeated, many links
// and tags, near the size limit) pasted into a new note's source editor, then opened in Read,
// Visual and Write. For each step it prints the longest time the page did not answer (the
// longest gap between the turns of a message channel kept busy meanwhile; target: under a
// second), how long until the view showed its first screen and until it showed the whole note;
// then the slowest case. Never fails on time.
//
//   VELLUMRY_BIN=build/vellumry node bench/pathological-notes.mjs [--only <text in a case's name>]

import { existsSync, readdirSync, readFileSync } from 'node:fs';
import * as h from '../e2e/harness.mjs';
import { click } from '../e2e/pageActions.mjs';
import { importNotesModule } from './notesModule.mjs';

const TARGET_MS = 1_000;
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt > 0 ? process.argv[onlyAt + 1] : undefined;

/**
 * In the page: runs the step, keeping a message channel turning until the view shows the whole
 * note (and at least `settle` ms), and answers the longest gap between turns and when the view
 * was complete. A gap is time the page could not answer a click or a key.
 */
const STEP = `const [step, settle, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
  const complete = {
    read: () => document.querySelector('.document-content .prose[data-shown="all"]') !== null,
    visual: () => document.querySelector('.wordgard-host:not([aria-busy]) .ProseMirror') !== null,
    write: () => document.querySelector('.markdown-editor .cm-content') !== null,
  }[step === 'paste' ? 'write' : step];
  // The view's first screen: some of the note's own text on the page.
  const first = {
    read: () => document.querySelector('.document-content .prose .read-stretch') !== null,
    visual: () => document.querySelector('.wordgard-host .ProseMirror > *') !== null,
    write: () => document.querySelector('.markdown-editor .cm-content .cm-line') !== null,
  }[step === 'paste' ? 'write' : step];
  const channel = new MessageChannel();
  const start = performance.now();
  let last = start;
  let longest = 0;
  let shown = null;
  let firstScreen = null;
  channel.port1.onmessage = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (firstScreen === null && first()) firstScreen = now - start;
    if (shown === null && complete()) shown = now - start;
    if ((shown !== null && now - start >= settle) || now - start > 120000) {
      channel.port1.close();
      done({ longest, shown, firstScreen });
    } else channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  try {
    if (step === 'paste') {
      // As the clipboard reaches the editor: the engine's own typing of 70,000 characters takes
      // it longer than any Markdown does.
      const content = document.querySelector('.cm-content');
      content.focus();
      const data = new DataTransfer();
      data.setData('text/plain', arguments[2]);
      content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      if (document.querySelector('.cm-placeholder')) throw new Error('the paste was not taken');
    } else {
      const label = { read: 'Read', visual: 'Visual', write: 'Write' }[step];
      [...document.querySelectorAll('.view-switch button')].find((button) => button.textContent.trim() === label).click();
    }
  } catch (error) {
    channel.port1.close();
    done({ error: String(error) });
  }`;

async function step(session, name, body) {
  const answer = await session.executeAsync(STEP, [name, 2_000, body]);
  if (answer.error) throw new Error(`${name}: ${answer.error}`);
  return answer;
}

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
}

const { PATHOLOGICAL_NOTES } = await importNotesModule('test/pathologicalNotes.ts');

/**
 * A long ordinary note as users paste them: the README files of the front end's own
 * dependencies, joined in order, to 300,000 characters. Built where it runs, never stored.
 */
function readmeNote() {
  const modules = new URL('../notes/node_modules/', import.meta.url);
  if (!existsSync(modules)) return [];
  const parts = [];
  for (const name of readdirSync(modules).sort()) {
    const file = new URL(`${name}/README.md`, modules);
    if (existsSync(file)) parts.push(readFileSync(file, 'utf8'));
  }
  return [{ name: 'README files joined, 300 KB', body: parts.join('\n\n').slice(0, 300_000) }];
}

const cases = [...PATHOLOGICAL_NOTES, ...readmeNote()].filter((note) => !only || note.name.includes(only));
const rows = [];
try {
  const { display } = await h.startXvfb();
  const { session } = await h.startProgram(display);
  // Test mode keeps the window hidden, with no size to lay out in: show it, as the user sees it.
  await session.setWindowRect({});
  const pad = (text, width) => String(text).padEnd(width);
  const ms = (value) => (value === null ? 'never' : `${value.toFixed(0)} ms`).padStart(9);
  console.log(`${pad('case', 44)} ${pad('chars', 8)} step     longest gap   first     shown`);
  for (const note of cases) {
    await click(session, 'button', 'New note');
    await h.waitFor('the new note in Write', () =>
      session.execute(`return document.querySelector('.markdown-editor .cm-placeholder') !== null;`),
    );
    for (const name of ['paste', 'read', 'visual', 'write']) {
      const { longest, shown, firstScreen } = await step(session, name, note.body);
      rows.push({ name: note.name, step: name, longest, shown, firstScreen });
      console.log(`${pad(note.name, 44)} ${pad(note.body.length, 8)} ${pad(name, 8)} ${ms(longest)}   ${ms(firstScreen)} ${ms(shown)}`);
    }
  }
  const slowest = rows.reduce((worst, row) => (row.longest > worst.longest ? row : worst));
  const over = rows.filter((row) => row.longest >= TARGET_MS || row.shown === null || !(row.firstScreen < TARGET_MS));
  console.log(
    `slowest: ${slowest.name}, ${slowest.step}: the page did not answer for ${slowest.longest.toFixed(0)} ms (target under ${TARGET_MS} ms)`,
  );
  console.log(over.length === 0 ? 'every case answered within the target' : `${over.length} steps over the target or never shown`);
  await session.end();
} finally {
  await h.stopAll();
}
