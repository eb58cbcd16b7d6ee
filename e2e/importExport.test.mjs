// Import and export in the real program: the notebook export is saved as a download in the
// test folder and holds the notes the program keeps on disk; a ZIP handed to the hidden
// input becomes notes on disk.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { crc32 } from 'node:zlib';
import { strToU8, unzipSync, zipSync } from '../notes/node_modules/fflate/esm/index.mjs';

import * as h from './harness.mjs';
import { click, chooseFile, openSettings, recordToasts, waitForDownload, waitForToast } from './pageActions.mjs';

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

// A sound one-entry ZIP whose central record is then rewritten to lie about its entry.
function lyingZip(name, bytes, lie) {
  const data = Buffer.from(zipSync({ [name]: bytes }));
  lie(data, data.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02])));
  return data;
}
const CRC = 16;
const SIZE = 24;

// A sound one-entry ZIP whose directory then names its one entry again under other names of the
// same length, every record pointing at the same data.
function sharedDataZip(name, bytes, others) {
  const data = Buffer.from(zipSync({ [name]: bytes }));
  const directory = data.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
  const end = data.indexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]), directory);
  const record = data.subarray(directory, end);
  const copies = others.map((other) => {
    const copy = Buffer.from(record);
    copy.write(other, 46, 'latin1');
    return copy;
  });
  const records = Buffer.concat([record, ...copies]);
  const tail = Buffer.from(data.subarray(end));
  tail.writeUInt16LE(others.length + 1, 8);
  tail.writeUInt16LE(others.length + 1, 10);
  tail.writeUInt32LE(records.length, 12);
  return Buffer.concat([data.subarray(0, directory), records, tail]);
}

h.endToEnd('end-to-end tests of import and export', (display) => {
  describe('import and export in the program', () => {
    const program = h.useProgram(display);

    test('the notebook export from the settings lands in downloads/ and matches the notes on disk', async () => {
      const { session, testDir } = program;
      await openSettings(session);
      const first = await recordToasts(session);
      await click(session, '.settings-row', 'Export notebook');
      const path = await waitForDownload(testDir, /^Vellumry \d{4}-\d\d-\d\d\.zip$/);
      const entries = unzipSync(readFileSync(path));
      const exported = Object.values(entries)
        .map((bytes) => bodyOf(new TextDecoder().decode(bytes)))
        .sort();
      const onDisk = noteFilesOnDisk(testDir).map(bodyOf).sort();
      assert.ok(exported.length >= 6, `the welcome notes were exported (${exported.length})`);
      assert.deepEqual(exported, onDisk);
      // The shell tells the page where the file went; a second export gets its own name.
      const name = path.slice(path.lastIndexOf('/') + 1);
      const saved = (file) => `Your Markdown notebook has been exported. Saved “${file}” in ${join(testDir, 'downloads')}.`;
      await waitForToast(session, saved(name), first);
      const second = await recordToasts(session);
      await click(session, '.settings-row', 'Export notebook');
      await waitForToast(session, saved(name.replace(/\.zip$/, ' (2).zip')), second);
      await click(session, 'button[aria-label="Close dialog"]');
    });

    test('a ZIP handed to the hidden input is imported and saved as note files', async () => {
      const { session, testDir } = program;
      const zip = join(testDir, 'import.zip');
      writeFileSync(zip, zipSync({ 'Export/Travel/Packing list.md': strToU8('Passport, charger, a good book.') }));
      const importing = await recordToasts(session);
      await chooseFile(session, 'input[aria-label="Import a ZIP of notes"]', zip);
      await waitForToast(session, 'Imported 1 note.', importing);
      await h.waitFor('the imported note on disk', () =>
        noteFilesOnDisk(testDir).some((file) => bodyOf(file) === 'Passport, charger, a good book.'),
      );
      const folders = readdirSync(join(testDir, 'notebook'));
      assert.ok(folders.includes('Travel'), `a Travel folder was written (${folders})`);
    });

    test('ZIPs whose entries are not what they declare or share their data are refused and import nothing', async () => {
      const { session, testDir } = program;
      const zeros = new Uint8Array(2_000_000);
      const unreadable = 'This ZIP could not be opened. It may be damaged, encrypted, or use an unsupported compression method.';
      const hostile = {
        // Declares 1,000 bytes with the CRC-32 of the first 1,000 it inflates to.
        'bomb.zip': [
          lyingZip('Bomb.md', zeros, (data, at) => {
            data.writeUInt32LE(1_000, at + SIZE);
            data.writeUInt32LE(crc32(zeros.subarray(0, 1_000)), at + CRC);
          }),
          `${unreadable} The entry “Bomb.md” is damaged.`,
        ],
        'checksum.zip': [
          lyingZip('Checksum.md', strToU8('A note with a wrong checksum.'), (data, at) =>
            data.writeUInt32LE((data.readUInt32LE(at + CRC) ^ 1) >>> 0, at + CRC),
          ),
          `${unreadable} The entry “Checksum.md” is damaged.`,
        ],
        // Every record is sound on its own; together they would unpack one entry five times.
        'shared.zip': [
          sharedDataZip('Shared.md', strToU8('One entry under many names.'), ['Copy-1.md', 'Copy-2.md', 'Copy-3.md', 'Copy-4.md']),
          `${unreadable} The entries “Shared.md” and “Copy-1.md” share the same data.`,
        ],
      };
      const before = noteFilesOnDisk(testDir).sort();
      for (const [name, [bytes, refusal]] of Object.entries(hostile)) {
        const zip = join(testDir, name);
        writeFileSync(zip, bytes);
        const importing = await recordToasts(session);
        await chooseFile(session, 'input[aria-label="Import a ZIP of notes"]', zip);
        await waitForToast(session, refusal, importing);
        // The same text again would not show as a new toast while this one is still up.
        await session.execute(`document.querySelector('button[aria-label="Dismiss notification"]')?.click(); return true;`);
        await h.waitFor('the toast to go', () => session.execute("return document.querySelector('.toast') === null;"));
      }
      const titles = await session.execute("return [...document.querySelectorAll('.note-card')].map((card) => card.textContent);");
      assert.ok(!titles.some((title) => /Bomb|Checksum|Shared|Copy-/.test(title)), titles.join(' | '));
      assert.deepEqual(noteFilesOnDisk(testDir).sort(), before);
    });
  });
});
