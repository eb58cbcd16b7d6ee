#!/usr/bin/env node
// Import, export and search-palette benchmark on a generated notebook of 10,000 notes. The
// page's own modules are loaded through Vite's module loader and run in Node's V8:
//   - exportNotebook's archive against fflate zipSync of the same, already rendered entries
//     (target: within 1.3x);
//   - reading that ZIP and building the import against unzipSync + TextDecoder alone
//     (target: within 2x);
//   - palette results for each keystroke of a query, each searched afresh, against a plain
//     scan of pre-lower-cased text (target: within 2x): the matching alone; the palette itself
//     narrows its last scan as the query grows, and bench/search-palette.mjs times a keystroke
//     as the user feels it, in the program.
// Prints figures; never fails on time.
//
//   node bench/frontend-transfer.mjs [--runs N]

import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';

import { generatedNotebook, median, runsFromArguments } from './browser-page.mjs';

const RUNS = runsFromArguments(9);
const COUNT = 10_000;
const notesDir = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'notes');
const require = createRequire(join(notesDir, 'package.json'));

function time(run) {
  const start = performance.now();
  run();
  return performance.now() - start;
}

/** Medians of two alternating runs, so that both see the same machine state. */
function compare(subject, floor) {
  subject();
  floor();
  const a = [];
  const b = [];
  for (let i = 0; i < RUNS; i += 1) {
    a.push(time(subject));
    b.push(time(floor));
  }
  return { subject: median(a), floor: median(b) };
}

function report(name, { subject, floor }, target) {
  const ratio = subject / floor;
  console.log(
    `${name}: ${subject.toFixed(1)} ms against ${floor.toFixed(1)} ms, ${ratio.toFixed(2)}x (target ≤ ${target}x) ${ratio <= target ? 'met' : 'NOT met'}`,
  );
}

const { createServer } = await import(require.resolve('vite'));
const vite = await createServer({ root: notesDir, logLevel: 'error', server: { middlewareMode: true, hmr: false, ws: false } });
try {
  const load = (path) => vite.ssrLoadModule(path);
  const { notebookArchive, exportEntryName } = await load('/src/transfer/exportNotebook.ts');
  const { readZipBytes } = await load('/src/transfer/readImport.ts');
  const { buildImport } = await load('/src/transfer/buildImport.ts');
  const { paletteResults } = await load('/src/dialogs/paletteSearch.ts');
  const { noteToMarkdown } = await load('/src/model/noteMarkdown.ts');
  const { zipSync, unzipSync, strToU8 } = require('fflate');

  const { notes } = generatedNotebook({ count: COUNT, extraLinks: true });
  console.log(`${COUNT.toLocaleString('en-US')} notes, medians of ${RUNS} runs`);

  const rendered = Object.fromEntries(notes.map((note) => [exportEntryName(note), strToU8(noteToMarkdown(note))]));
  report(
    'notebook export',
    compare(
      () => notebookArchive(notes),
      () => zipSync(rendered),
    ),
    1.3,
  );

  const archive = notebookArchive(notes);
  console.log(`  archive: ${(archive.length / 1e6).toFixed(2)} MB`);
  const decoder = new TextDecoder();
  report(
    'ZIP import',
    compare(
      () => buildImport(readZipBytes(archive), []),
      () => {
        for (const bytes of Object.values(unzipSync(archive))) decoder.decode(bytes);
      },
    ),
    2,
  );

  // Each keystroke of a query that few notes match, so every step scans the whole notebook.
  const query = 'zebra crossing';
  const steps = Array.from({ length: query.length }, (_, i) => query.slice(0, i + 1));
  const lowered = notes.map((note) => `${note.title} ${note.body}`.toLocaleLowerCase());
  paletteResults(notes, '');
  const perKeystroke = compare(
    () => {
      for (const step of steps) paletteResults(notes, step);
    },
    () => {
      for (const step of steps) {
        const needle = step.toLocaleLowerCase();
        const found = [];
        for (let i = 0; i < lowered.length && found.length < 20; i += 1) if (lowered[i].includes(needle)) found.push(notes[i]);
      }
    },
  );
  report('palette per keystroke', { subject: perKeystroke.subject / steps.length, floor: perKeystroke.floor / steps.length }, 2);
} finally {
  await vite.close();
}
