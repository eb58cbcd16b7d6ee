// Import and export in the real program: the notebook export is saved as a download in the
// test folder and holds the notes the program keeps on disk; a ZIP handed to the hidden
// input becomes notes on disk.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { strToU8, unzipSync, zipSync } from '../notes/node_modules/fflate/esm/index.mjs';

import * as h from './harness.mjs';
import { click, chooseFile, openSettings, waitForDownload, waitForText } from './pageActions.mjs';

// The note files under the notebook folder, by their body text.
function noteFilesOnDisk(testDir) {
  const bodies = [];
  const walk = (folder) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const path = join(folder, entry.name);
      if (entry.isDirectory() && !entry.name.startsWith('.') && entry.name !== 'recovered') walk(path);
      else if (entry.isFile() && entry.name.endsWith('.md')) bodies.push(readFileSync(path, 'utf8'));
    }
  };
  walk(join(testDir, 'notebook'));
  return bodies;
}

const bodyOf = (markdown) => markdown.replace(/^---\n[\s\S]*?\n---\n\n?/, '');

h.endToEnd('end-to-end tests of import and export', (display) => {
  describe('import and export in the program', () => {
    const program = h.useProgram(display);

    test('the notebook export from the settings lands in downloads/ and matches the notes on disk', async () => {
      const { session, testDir } = program;
      await openSettings(session);
      await click(session, '.settings-row', 'Export notebook');
      const path = await waitForDownload(testDir, /^Vellumry \d{4}-\d\d-\d\d\.zip$/);
      const entries = unzipSync(readFileSync(path));
      const exported = Object.values(entries).map((bytes) => bodyOf(new TextDecoder().decode(bytes))).sort();
      const onDisk = noteFilesOnDisk(testDir).map(bodyOf).sort();
      assert.ok(exported.length >= 6, `the welcome notes were exported (${exported.length})`);
      assert.deepEqual(exported, onDisk);
      // The shell tells the page where the file went; a second export gets its own name.
      const name = path.slice(path.lastIndexOf('/') + 1);
      const saved = (file) => `Your Markdown notebook has been exported. Saved “${file}” in ${join(testDir, 'downloads')}.`;
      await waitForText(session, '.toast span', saved(name));
      await click(session, '.settings-row', 'Export notebook');
      await waitForText(session, '.toast span', saved(name.replace(/\.zip$/, ' (2).zip')));
      await click(session, 'button[aria-label="Close dialog"]');
    });

    test('a ZIP handed to the hidden input is imported and saved as note files', async () => {
      const { session, testDir } = program;
      const zip = join(testDir, 'import.zip');
      writeFileSync(zip, zipSync({ 'Export/Travel/Packing list.md': strToU8('Passport, charger, a good book.') }));
      await chooseFile(session, 'input[aria-label="Import a ZIP of notes"]', zip);
      await waitForText(session, '.toast span', 'Imported 1 note.');
      await h.waitFor('the imported note on disk', () =>
        noteFilesOnDisk(testDir).some((file) => bodyOf(file) === 'Passport, charger, a good book.'),
      );
      const folders = readdirSync(join(testDir, 'notebook'));
      assert.ok(folders.includes('Travel'), `a Travel folder was written (${folders})`);
    });
  });
});
