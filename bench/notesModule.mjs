// One module of the front end, bundled with the front end's own bundler, for a benchmark to
// run the page's real code: in Node, or handed to the page as a script.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const notesDir = join(resolve(dirname(fileURLToPath(import.meta.url)), '..'), 'notes');

/** The bundled text of `notes/<source>`: an ES module, or with `name` a script that defines
 *  that global. */
export async function bundledNotesModule(source, name) {
  const { build } = await import(pathToFileURL(join(notesDir, 'node_modules/rolldown/dist/index.mjs')).href);
  const scratch = mkdtempSync(join(tmpdir(), 'vellumry-bench-module-'));
  try {
    const file = join(scratch, 'module.js');
    const output = name ? { file, format: 'iife', name } : { file, format: 'esm' };
    await build({ input: join(notesDir, source), output, logLevel: 'silent' });
    return readFileSync(file, 'utf8');
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
}

/** The same ES module, imported into this process. */
export async function importNotesModule(source) {
  const text = await bundledNotesModule(source);
  return import(`data:text/javascript;base64,${Buffer.from(text).toString('base64')}`);
}
