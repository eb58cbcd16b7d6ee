// Closing right after real keys keeps every one of them. A normal run (window shown, fresh
// home) under Xvfb with openbox, typed with xdotool, which goes through the X server like a
// keyboard and does not wait for the page to take a key (WebDriver's keys do): a new note's
// line at 30 ms a key, then the window closed within milliseconds of the last key by Alt+F4,
// by the title bar's Close and by SIGTERM, in the welcome notebook and in one of 2,000 notes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import * as h from './harness.mjs';
import { noteFileWith } from './noteFiles.mjs';
import { missingTools, poll, xdotool } from './screen.mjs';
import { ended, largeNotebookFolder, startShownWithNewNote, stopShown } from './shownProgram.mjs';

const missing = h.skipReason ? [] : missingTools();
const KEY_DELAY_MS = '30';

after(stopShown);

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
 * Opens a new note in a fresh run (on `notebook`, a notebook folder, when given), types its
 * title and a line, closes the window the given way, and answers the line and the note file's
 * text once the program has ended.
 */
async function typeThenClose(display, way, tag, notebook) {
  const d = display();
  const { program, main, documents } = await startShownWithNewNote(d, notebook);
  const line = `typed ${tag}: 0123456789 abcdefghij END`;
  const title = `${tag}-title`;
  xdotool(d, 'type', '--delay', KEY_DELAY_MS, title);
  // The title saved: the new note's field had the focus, as a user sees before going on.
  // The note's file is renamed as its title grows: a file read as it goes is looked at again.
  const titled = () => {
    try {
      return noteFileWith(documents, `quorvale-title: ${JSON.stringify(title)}`);
    } catch {
      return undefined;
    }
  };
  await poll('the typed title saved', titled, 100, 60_000);
  xdotool(d, 'key', 'Return');
  xdotool(d, 'type', '--delay', KEY_DELAY_MS, line);
  way.close(d, main, program);
  await poll('the program to end', () => ended(program), 100, 60_000);

  const file = noteFileWith(documents, `typed ${tag}:`);
  assert.ok(file, `a note file holds the start of the line typed for ${way.name}`);
  return { line, text: readFileSync(file, 'utf8') };
}

if (missing.length > 0) {
  test('closing right after real keys keeps them', { skip: `missing ${missing.join(', ')}: run scripts/setup.sh --tests` }, () => {});
} else {
  h.endToEnd('end-to-end tests of closing right after real keys', (display) => {
    describe('every key typed before the close is in the note file', () => {
      let large;
      before(async () => {
        large = await largeNotebookFolder(display(), 2000);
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
