#!/usr/bin/env node
// Read-view benchmark: the first render of a 400 KB note through the read view against
// react-markdown with GFM alone (target: within 1.5x), and the start-up bundle's size, with
// the diagram library expected in lazy chunks only. Prints figures; never fails on time.
//
//   node bench/read-view.mjs [--runs N]

import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const notesDir = join(repo, 'notes');
const runsArg = process.argv.indexOf('--runs');
const RUNS = runsArg > 0 ? Math.max(1, Number(process.argv[runsArg + 1]) || 5) : 5;
const require = createRequire(join(notesDir, 'package.json'));

/** About 400 KB of the Markdown notes hold: headings, lists, tasks, links, tags, callouts, tables, code. */
function largeNote() {
  const block = (i) =>
    `## Section ${i}\n\nSome *text* with a [[Note ${i}|link]], a #tag${i % 50} and **bold** words ` +
    `plus [a site](https://example.org/${i}).\n\n- [ ] task ${i}\n- [x] done ${i}\n- item\n\n` +
    `> [!tip] Hint ${i}\n> keep going\n\n| a | b |\n|---|---|\n| ${i} | ${i * 2} |\n\n\`\`\`js\nconst x = ${i};\n\`\`\`\n\n`;
  let body = '';
  for (let i = 0; body.length < 400_000; i += 1) body += block(i);
  return body;
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

async function renderTimes() {
  const { createServer } = await import(require.resolve('vite'));
  const server = await createServer({ root: notesDir, logLevel: 'error', server: { middlewareMode: true }, appType: 'custom' });
  try {
    const { ReadView } = await server.ssrLoadModule('/src/read/ReadView.tsx');
    const load = (name) => import(pathToFileURL(require.resolve(name)).href);
    const React = await load('react');
    const { renderToString } = await load('react-dom/server');
    const { default: Markdown } = await load('react-markdown');
    const { default: remarkGfm } = await load('remark-gfm');
    const body = largeNote();
    const notes = Array.from({ length: 200 }, (_, i) => ({ id: String(i), title: `Note ${i}`, folder: 'Notes', body: `#tag${i % 50}`, updatedAt: 0 }));
    const ours = () => renderToString(React.createElement(ReadView, { body, notes, onLink() {}, onTag() {}, onToggleTask() {} }));
    const bare = () => renderToString(React.createElement(Markdown, { remarkPlugins: [remarkGfm] }, body));
    const time = (run) => {
      const start = performance.now();
      run();
      return performance.now() - start;
    };
    ours();
    bare();
    const oursTimes = [];
    const bareTimes = [];
    for (let i = 0; i < RUNS; i += 1) {
      bareTimes.push(time(bare));
      oursTimes.push(time(ours));
    }
    return { size: body.length, ours: median(oursTimes), bare: median(bareTimes) };
  } finally {
    await server.close();
  }
}

function bundleFigures() {
  const build = spawnSync(process.execPath, [join(notesDir, 'scripts', 'ensure-build.mjs')], { stdio: 'inherit' });
  if (build.status !== 0) process.exit(build.status ?? 1);
  const assets = join(repo, 'desktop-dist', 'assets');
  const html = readFileSync(join(repo, 'desktop-dist', 'index.html'), 'utf8');
  const entry = /assets\/(index-[^"]+\.js)/.exec(html)?.[1];
  const entryText = readFileSync(join(assets, entry), 'utf8');
  const lazy = readdirSync(assets).filter((name) => name.endsWith('.js') && name !== entry);
  const lazyBytes = lazy.reduce((sum, name) => sum + statSync(join(assets, name)).size, 0);
  return {
    entry,
    entryBytes: Buffer.byteLength(entryText),
    lazyChunks: lazy.length,
    lazyBytes,
    mermaidInEntry: /flowchart-v2|sequenceDiagram|mermaid\.initialize/.test(entryText),
  };
}

const render = await renderTimes();
console.log(`read view, first render of a ${Math.round(render.size / 1000)} KB note (median of ${RUNS}):`);
console.log(`  react-markdown + GFM alone   ${render.bare.toFixed(1)} ms`);
console.log(`  read view with its plugins   ${render.ours.toFixed(1)} ms   ratio ${(render.ours / render.bare).toFixed(2)} (target <= 1.5)`);
const bundle = bundleFigures();
console.log(`start-up bundle ${bundle.entry}: ${(bundle.entryBytes / 1024).toFixed(1)} KiB`);
console.log(`lazy chunks: ${bundle.lazyChunks}, ${(bundle.lazyBytes / 1024).toFixed(1)} KiB in all`);
console.log(`diagram library in the start-up bundle: ${bundle.mermaidInEntry ? 'YES (should be lazy)' : 'no'}`);
