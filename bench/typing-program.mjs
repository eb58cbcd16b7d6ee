#!/usr/bin/env node
// Typing into a large notebook, in the real program: 10,000 notes of 2 KB against 6.
//   - 80 keys at 8 a second into the source editor: how long after the last key the note file
//     holds the text, and each key's main-thread time in the page (the insertion up to the end
//     of the first task after it, its render included), against the same with 6 notes;
//   - one note saved through the bridge against an atomic write of the index (its floor);
//   - load through the bridge against reading every note file;
//   - a full save through the bridge (every note changed) against writing every file with
//     one flush of the file system;
//   each save as the store sends it (in UTF-8 runs of notes, handed to the program as a memory file)
//   and as one text.
// Targets: file within 1 s of the last key; key time within 2x of 6 notes; each bridge
// figure within 3x of its floor.
//
//   VELLUMRY_BIN=build/vellumry node bench/typing-program.mjs [--runs N]

import { spawnSync } from 'node:child_process';
import { closeSync, fsyncSync, mkdirSync, openSync, readdirSync, readFileSync, renameSync, statSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

import * as h from '../e2e/harness.mjs';
import { openLargeNotebook, typeSteadily } from '../e2e/largeNotebook.mjs';
import { markdownFiles, noteFileWith } from '../e2e/noteFiles.mjs';
import { bundledNotesModule } from './notesModule.mjs';
import { median } from './browser-page.mjs';

const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Math.max(1, Number(process.argv[runsAt + 1]) || 1) : 3;
const KEYS = 80;

const ms = (value) => `${value.toFixed(1)} ms`;
const ratio = (value, floor) => `${(value / floor).toFixed(2)}x`;

if (h.skipReason) {
  console.error(h.skipReason);
  process.exit(2);
}

/** Types KEYS characters and polls the note file until it holds them; answers the figures. */
async function typingRun(display, notes) {
  const run = await h.startProgram(display);
  try {
    await openLargeNotebook(run.session, notes);
    const folder = join(run.testDir, 'notebook');
    const tag = `typed${Date.now()}`;
    const text = `${tag} ` + 'x'.repeat(KEYS - tag.length - 1);
    const { lastKeyAt, costs } = await typeSteadily(run.session, text, 8);
    let file;
    for (;;) {
      file ??= noteFileWith(folder, tag);
      if (file && readFileSync(file, 'utf8').includes(text)) break;
      await sleep(5);
    }
    return { run, folder, onDisk: Date.now() - lastKeyAt, keyMs: median(costs) };
  } catch (error) {
    await run.session.end();
    throw error;
  }
}

/** Runs `script` (an async function body with `api` = window.quorvale) in the page several
 *  times, each after `settle` (untimed); answers the median ms. */
async function pageTimes(session, script, settle = '') {
  const answer = await session.executeAsync(
    `const [runs, done] = arguments;
     (async () => {
       const api = window.quorvale;
       const step = async (round) => { ${script} };
       const before = async () => { ${settle} };
       const times = [];
       for (let round = 0; round < runs; round += 1) {
         await before();
         const start = performance.now();
         await step(round);
         times.push(performance.now() - start);
       }
       return times;
     })().then((times) => done({ times }), (error) => done({ error: String(error && error.message) }));`,
    [RUNS],
  );
  if (answer.error) throw new Error(answer.error);
  return median(answer.times);
}

function timeMs(work) {
  const times = [];
  for (let round = 0; round < RUNS; round += 1) {
    const start = process.hrtime.bigint();
    work(round);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

function indexFile(folder) {
  const inner = join(folder, '.quorvale');
  const files = readdirSync(inner)
    .map((name) => join(inner, name))
    .filter((path) => statSync(path).isFile());
  return files.sort((a, b) => statSync(b).size - statSync(a).size)[0];
}

function atomicWrite(path, bytes) {
  const temporary = `${path}.bench.tmp`;
  const fd = openSync(temporary, 'w');
  writeSync(fd, bytes);
  fsyncSync(fd);
  closeSync(fd);
  renameSync(temporary, path);
  const dir = openSync(join(path, '..'), 'r');
  fsyncSync(dir);
  closeSync(dir);
}

try {
  const { display } = await h.startXvfb();

  const small = await typingRun(display, 6);
  await h.closeProgram(small.run);
  const large = await typingRun(display, 10_000);
  const { session } = large.run;
  // Three full saves of 10,000 notes can take longer than a test's script may.
  await session.driver.request('POST', session.path('/timeouts'), { script: 600000 });

  console.log(
    `80 keys at 8 a second, last key to the note file holding them: 6 notes ${ms(small.onDisk)}, 10,000 notes ${ms(large.onDisk)} (target 1000 ms)`,
  );
  console.log(
    `main-thread time per key (median): 6 notes ${ms(small.keyMs)}, 10,000 notes ${ms(large.keyMs)}, ${ratio(large.keyMs, small.keyMs)} (target 2x)`,
  );

  // The bridge figures, on the large notebook as the program holds it.
  await session.executeAsync(`const done = arguments[arguments.length - 1];
    window.quorvale.load().then((doc) => { window.__benchDoc = doc; done(true); });`);
  const serialise = await pageTimes(
    session,
    `const doc = window.__benchDoc; JSON.stringify({ notes: doc.notes.map((n) => ({ ...n })), settings: doc.settings });`,
  );
  // As the store sends a save: the store's own runs of note texts (notes/src/store/noteRuns.ts),
  // which encode only the changed notes and join again only their runs; and, the way before, as
  // one text.
  await session.execute(`${await bundledNotesModule('src/store/noteRuns.ts', 'NoteRunsModule')}
    const doc = window.__benchDoc;
    window.__benchRuns = new NoteRunsModule.NoteRuns();
    window.__benchPieces = () => window.__benchRuns.documentPieces(doc.notes, doc.settings);
    window.__benchPieces();
    return true;`);
  // A save as the store sends it: the large way (a memory file through the web process
  // module).
  const documentText = 'JSON.stringify({ notes: window.__benchDoc.notes, settings: window.__benchDoc.settings })';
  const send = `await window.__VELLUMRY__.invokeLarge('vault_save', 'data', window.__benchPieces());`;
  const sendAsMessage = `await window.__VELLUMRY__.invokeLarge('vault_save', 'data', ${documentText});`;
  const changeOne = `const doc = window.__benchDoc;
     doc.notes = doc.notes.slice();
     doc.notes[0] = { ...doc.notes[0], editId: 'bench-one-' + round + '-' + Date.now(), body: doc.notes[0].body + '.' };`;
  const oneNote = await pageTimes(session, `${changeOne} ${send}`);
  const oneNoteAsMessage = await pageTimes(session, `${changeOne} ${sendAsMessage}`);
  const load = await pageTimes(session, `await api.load();`);
  const changeAll = `const doc = window.__benchDoc;
     const stamp = 'bench-all-' + round + '-' + Date.now();
     doc.notes = doc.notes.map((n, i) => ({ ...n, editId: stamp + '-' + i }));`;
  // A full save answers once the notebook is on disk and then frees the files it replaced: each
  // one is timed from when the one before has done so (a notebook call queued behind it), as a
  // single full save is felt; back to back, each would also wait for the one before.
  const settled = `await api.security();`;
  const full = await pageTimes(session, `${changeAll} ${send}`, settled);
  const fullAsMessage = await pageTimes(session, `${changeAll} ${sendAsMessage}`, settled);

  const folder = large.folder;
  const index = indexFile(folder);
  const indexBytes = readFileSync(index);
  const indexFloor = timeMs(() => atomicWrite(index, indexBytes));
  const noteFiles = markdownFiles(folder);
  const readFloor = timeMs(() => {
    readFileSync(index);
    for (const path of noteFiles) readFileSync(path);
  });
  const contents = noteFiles.map((path) => readFileSync(path));
  const scratch = join(h.tempFolder('vellumry-bench-write-'), 'notes');
  mkdirSync(scratch);
  const writeFloor = timeMs((round) => {
    contents.forEach((bytes, i) => {
      const fd = openSync(join(scratch, `${round}-${i}.md`), 'w');
      writeSync(fd, bytes);
      closeSync(fd);
    });
    const fd = openSync(join(scratch, `${round}-index.json`), 'w');
    writeSync(fd, indexBytes);
    closeSync(fd);
    spawnSync('sync', ['-f', scratch]);
  });

  console.log(`the document serialised in the page from scratch (JSON.stringify): ${ms(serialise)}`);
  const asMessage = (value, floor) => `(as one text: ${ms(value)}, ${ratio(value, floor)})`;
  console.log(
    `one note saved through the bridge: ${ms(oneNote)}; atomic write of the ${(indexBytes.length / 1e6).toFixed(1)} MB index: ${ms(indexFloor)}; ${ratio(oneNote, indexFloor)} (target 3x) ${asMessage(oneNoteAsMessage, indexFloor)}`,
  );
  console.log(
    `load through the bridge: ${ms(load)}; reading every note file (${noteFiles.length}) and the index: ${ms(readFloor)}; ${ratio(load, readFloor)} (target 3x)`,
  );
  console.log(
    `full save through the bridge: ${ms(full)}; writing every file with one flush: ${ms(writeFloor)}; ${ratio(full, writeFloor)} (target 3x) ${asMessage(fullAsMessage, writeFloor)}`,
  );
  await h.closeProgram(large.run);
} finally {
  await h.stopAll();
}
