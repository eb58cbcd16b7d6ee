#!/usr/bin/env node
// Resident memory at rest of the real program and of its web process: a notebook of 10,000
// notes of 2 KB (20 MB of text), plain and encrypted, against the same program holding the
// 6-note welcome notebook. Target for each process: its size with 10,000 notes within the
// size with 6 notes plus 3 times the notebook's text. Prints figures; never fails on them.
//
// "At rest" is after the notebook was loaded at start (and unlocked, when encrypted), and
// again after one edit was saved (against the 6-note program after the same edit): the
// resident size once it has stopped moving. Each notebook is written through the page's
// bridge by a first run, then read by a second one.
//
//   VELLUMRY_BIN=build/vellumry node bench/program-memory.mjs [--plain-only]

import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';
import { click, fill, typeInto } from '../e2e/pageActions.mjs';

const NOTES = 10_000;
const NOTE_BYTES = 2_000;
const TEXT_MB = (NOTES * NOTE_BYTES) / 1e6;
const PASSWORD = 'a long enough vault password';
const MB = 1024 * 1024;

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
}

function childrenOf(pid) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]) === pid) children.push(Number(entry));
    } catch {
      // ended while read
    }
  }
  return children;
}

/** The web process: a descendant of the program named after WebKit's web process. */
function webProcessOf(pid) {
  const queue = [pid];
  while (queue.length) {
    const next = queue.shift();
    for (const child of childrenOf(next)) {
      try {
        if (readFileSync(`/proc/${child}/comm`, 'utf8').startsWith('WebKitWebProces')) return child;
      } catch {
        // ended while read
      }
      queue.push(child);
    }
  }
  return undefined;
}

const residentBytes = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

/**
 * Both processes' resident bytes once neither has moved by more than 1 MB over 5 s, and 15 s
 * after the work at the earliest: the program returns freed memory once its notebook work has
 * been quiet for a while, and a large encrypted save can run for seconds after the page shows.
 */
async function atRest(pids) {
  let last = pids.map(residentBytes);
  let still = 0;
  for (let i = 0; i < 180 && (still < 5 || i < 15); i += 1) {
    await sleep(1000);
    const now = pids.map(residentBytes);
    still = now.every((bytes, k) => Math.abs(bytes - last[k]) < MB) ? still + 1 : 0;
    last = now;
  }
  return last;
}

async function start(display, testDir) {
  const run = await h.startProgram(display, [], testDir ? { testDir } : {});
  const program = h.programPid(run.driverChild.pid);
  const web = await h.waitFor('the web process', () => webProcessOf(program));
  return { ...run, pids: [program, web] };
}

const workspaceShown = (session) =>
  h.waitFor('the notes list', () => session.execute("return document.querySelectorAll('.note-card').length > 0;"));

/** One edit typed into the selected note, until the page reports it saved. */
async function saveOneEdit(session) {
  await session.execute("document.dispatchEvent(new KeyboardEvent('keydown', { key: '\\\\', ctrlKey: true, bubbles: true }));");
  await click(session, '.view-switch button', 'Write');
  await typeInto(session, '.cm-content', ' edited');
  await h.waitFor('the edit saved', () =>
    session.execute("return (document.querySelector('.status-save')?.textContent ?? '').includes('Saved on this device');"),
  );
}

/** Writes 10,000 notes through the bridge (and turns encryption on when asked). */
async function writeLargeNotebook(session, encrypted) {
  const answer = await session.executeAsync(
    `const [count, bytes, password, done] = arguments;
     (async () => {
       // The first run writes the welcome notebook just after showing it.
       let doc = await window.quorvale.load();
       while (!doc) {
         await new Promise((done) => setTimeout(done, 100));
         doc = await window.quorvale.load();
       }
       const filler = 'Lorem ipsum dolor sit amet, consectetur adipiscing elit. ';
       const start = Date.now() - count * 1000;
       doc.notes = Array.from({ length: count }, (_, i) => {
         const head = '## Note ' + i + '\\n\\nSee [[Note ' + ((i + 1) % count) + ']] and #tag' + (i % 30) + '.\\n\\n';
         return {
           id: '00000000-0000-4000-8000-' + i.toString(16).padStart(12, '0'),
           editId: 'e' + i, title: 'Note ' + i, folder: 'Folder ' + (i % 12),
           body: (head + filler.repeat(Math.ceil(bytes / filler.length))).slice(0, bytes),
           favorite: false, createdAt: start + i * 1000, updatedAt: start + i * 1000, deletedAt: null,
         };
       });
       doc.settings = { ...doc.settings, selectedId: doc.notes[0].id };
       await window.quorvale.save(JSON.stringify(doc));
       if (password) await window.quorvale.enableEncryption(password, doc);
       return doc.notes.length;
     })().then((value) => done({ value }), (error) => done({ error: String(error && error.message) }));`,
    [NOTES, NOTE_BYTES, encrypted ? PASSWORD : null],
  );
  if (answer.error) throw new Error(answer.error);
}

const mb = (bytes) => (bytes / MB).toFixed(0).padStart(5);

function report(label, small, large) {
  for (const [k, name] of [
    [0, 'program'],
    [1, 'web process'],
  ]) {
    const ceiling = small[k] / MB + 3 * TEXT_MB;
    const ratio = large[k] / MB / (small[k] / MB + TEXT_MB);
    console.log(
      `  ${label.padEnd(26)} ${name.padEnd(12)} ${mb(large[k])} MB against ${mb(small[k])} MB with 6 notes: ` +
        `${ratio.toFixed(2)}x of (6-note size + text); ceiling ${ceiling.toFixed(0)} MB ${large[k] / MB <= ceiling ? 'met' : 'NOT met'}`,
    );
  }
}

const { display } = await h.startXvfb();
try {
  const small = await start(display);
  await workspaceShown(small.session);
  const rest6 = await atRest(small.pids);
  console.log(`6 notes at rest: program ${mb(rest6[0])} MB, web process ${mb(rest6[1])} MB`);
  // The edit opens the source editor, whose code and state do not grow with the notebook: the
  // large notebook after its edit is held against the small one after the same edit.
  await saveOneEdit(small.session);
  const edited6 = await atRest(small.pids);
  console.log(`6 notes after one saved edit: program ${mb(edited6[0])} MB, web process ${mb(edited6[1])} MB`);
  await h.closeProgram(small);

  for (const encrypted of process.argv.includes('--plain-only') ? [false] : [false, true]) {
    const label = encrypted ? 'encrypted' : 'plain';
    const first = await start(display);
    await workspaceShown(first.session);
    await writeLargeNotebook(first.session, encrypted);
    await h.closeProgram(first);

    const run = await start(display, first.testDir);
    if (encrypted) {
      await fill(run.session, '#vault-password', PASSWORD);
      await click(run.session, 'button', 'Unlock notebook');
    }
    await workspaceShown(run.session);
    console.log(`${NOTES.toLocaleString('en-US')} notes of 2 KB (${TEXT_MB} MB of text), ${label}:`);
    report('loaded, at rest', rest6, await atRest(run.pids));
    await saveOneEdit(run.session);
    report('after one saved edit', edited6, await atRest(run.pids));
    await h.closeProgram(run);
  }
} finally {
  await h.stopAll();
}
