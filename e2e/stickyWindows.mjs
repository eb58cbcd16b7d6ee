// Sticky notes in the real program, as the end-to-end tests and the relay benchmark reach
// them: each note is a web view of its own among the WebDriver window handles, and the open
// ones are listed in a layout file in the test folder's app data.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { waitFor } from './harness.mjs';

export const layoutFile = (testDir) => join(testDir, 'app-data', 'sticky-notes.json');

// The layout file's text, or '' while there is none.
export const layoutText = (testDir) => (existsSync(layoutFile(testDir)) ? readFileSync(layoutFile(testDir), 'utf8') : '');

// The stored records, or undefined while the file is missing or half written.
export function savedStickies(testDir) {
  try {
    return JSON.parse(readFileSync(layoutFile(testDir), 'utf8')).stickies;
  } catch {
    return undefined;
  }
}

const isStickyPage = "return typeof window.vellumrySticky === 'object';";

// Switches to a sticky window other than `mainHandle` and answers its handle. Handle order is
// not stable, so each one is probed; the session is left on the main window while none is there.
export function findStickyWindow(session, mainHandle) {
  return waitFor('a sticky-note window among the handles', async () => {
    for (const handle of await session.windowHandles()) {
      if (handle === mainHandle) continue;
      await session.switchToWindow(handle);
      if (await session.execute(isStickyPage)) return handle;
    }
    await session.switchToWindow(mainHandle);
    return undefined;
  });
}

// Opens the shown note as a sticky note through the note actions menu, as a user does.
export function openShownNoteAsSticky(session, what = 'the note actions menu entry') {
  return waitFor(what, () =>
    session.execute(`const open = document.querySelector('button[aria-label="Note actions"]');
      if (!open) return false;
      if (!document.querySelector('[role="menuitem"]')) open.click();
      const entry = [...document.querySelectorAll('[role="menuitem"]')]
        .find((item) => item.textContent.includes('Open as sticky note'));
      if (!entry) return false;
      entry.click();
      return true;`),
  );
}

// Calls a member of the sticky page's window.vellumrySticky: { ok, value } or { ok: false, error }.
export function stickyCall(session, member, ...args) {
  return session.executeAsync(
    `const [member, args, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
     window.vellumrySticky[member](...args).then((value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error && error.message) }));`,
    [member, args],
  );
}
