// Page actions for end-to-end tests. The test-mode window is hidden (a 0 x 0 viewport), so
// clicks and typing are done from inside the page, the way a user's input reaches React: a
// click event, a value set through the input's own setter, and text inserted at the focus.
import { existsSync, readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

import { sessionProgramState, waitFor } from './harness.mjs';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// Waits until the selector matches, then clicks the first match (a button by its text when given).
export async function click(session, selector, text) {
  await waitFor(`${selector} ${text ?? ''}`, () =>
    session.execute(
      `const [selector, text] = arguments;
       const found = Array.from(document.querySelectorAll(selector))
         .find((element) => text === null || element.textContent.trim().includes(text));
       if (!found || found.disabled) return false;
       found.click();
       return true;`,
      [selector, text ?? null],
    ),
  );
}

export async function fill(session, selector, value) {
  await waitFor(selector, () =>
    session.execute(
      `const [selector, value] = arguments;
       const input = document.querySelector(selector);
       if (!input) return false;
       const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
       setter.call(input, value);
       input.dispatchEvent(new Event('input', { bubbles: true }));
       return true;`,
      [selector, value],
    ),
  );
}

// Types into the empty field as a person does: once it is shown (its dialog open), with
// WebDriver's key events, which the engine's own editing turns into the field's value; then
// waits until the field holds the text. A value set from a script skips that path, and a field
// filled so in the moment its dialog opened was now and then found empty.
export async function typeKeys(session, selector, text) {
  await waitFor(`${selector} shown and empty`, () =>
    session.execute(
      `const input = document.querySelector(arguments[0]);
       return input !== null && input.getClientRects().length > 0 && input.value === '';`,
      [selector],
    ),
  );
  await sendKeys(session, selector, text);
  await waitFor(`${selector} to hold what was typed`, () =>
    session.execute('return document.querySelector(arguments[0])?.value === arguments[1];', [selector, text]),
  );
}

// Focuses the editor at the selector once it is there and types the text into it.
export async function typeInto(session, selector, text) {
  await waitFor(`an editor at ${selector}`, () =>
    session.execute(
      `const editor = document.querySelector(arguments[0]);
       if (!editor) return false;
       editor.focus();
       return document.execCommand('insertText', false, arguments[1]);`,
      [selector, text],
    ),
  );
}

// Waits until the status bar says the newest change is on disk.
export function waitForSaved(session) {
  return waitFor('the status "Saved on this device"', () =>
    session.execute(`return document.querySelector('.status-save')?.textContent.trim() === 'Saved on this device';`),
  );
}

// A new note from the workspace's button, with the body typed into its source editor.
export async function newNote(session, body) {
  await click(session, 'button', 'New note');
  await typeInto(session, '.cm-content', body);
}

// Waits until the page loads the welcome notebook, which the first run writes.
export async function waitForWelcomeNotebook(session) {
  await waitFor('the welcome notebook', () =>
    session.executeAsync(`const done = arguments[arguments.length - 1];
      window.quorvale.load().then((doc) => done(Boolean(doc && doc.notes.length >= 2)), () => done(false));`),
  );
}

export function text(session, selector) {
  return session.execute('const element = document.querySelector(arguments[0]); return element ? element.textContent : null;', [selector]);
}

export async function waitForText(session, selector, expected) {
  await waitFor(`${selector} to read ${expected}`, async () => {
    const shown = await text(session, selector);
    return typeof shown === 'string' && (expected instanceof RegExp ? expected.test(shown) : shown === expected);
  });
}

// A toast goes after a few seconds, so a loaded machine can miss it between two polls. From
// this call on, the page records every toast it shows; the answer marks where the record
// stands, for waitForToast.
export function recordToasts(session) {
  return session.execute(`if (!window.__toastsShown) {
      const shown = (window.__toastsShown = []);
      let lastSpan = null;
      let lastText = null;
      const check = () => {
        const span = document.querySelector('.toast span');
        const text = span ? span.textContent : null;
        if (span && (span !== lastSpan || text !== lastText)) shown.push(text);
        lastSpan = span;
        lastText = text;
      };
      new MutationObserver(check).observe(document.documentElement, { subtree: true, childList: true, characterData: true });
      check();
    }
    return window.__toastsShown.length;`);
}

// Waits until the page has shown the toast (a text, or a pattern) since `mark` (an answer of
// recordToasts).
export async function waitForToast(session, expected, mark) {
  const matches = (text) => (expected instanceof RegExp ? expected.test(text) : text === expected);
  let shown = [];
  try {
    await waitFor(`the toast ${expected}`, async () => {
      shown = (await session.execute('return (window.__toastsShown ?? []).slice(arguments[0]);', [mark])) ?? [];
      return shown.some(matches);
    });
  } catch (error) {
    // What the page shows instead: a failure stays in its dialog, a form with a field that
    // fails its checks is never sent, and the save status tells whether a save is on its way.
    const page = await session
      .execute(
        `return {
          alerts: Array.from(document.querySelectorAll('[role="alert"]'), (element) => element.textContent.trim()),
          invalid: Array.from(document.querySelectorAll('form :invalid'), (element) => element.id || element.className),
          busy: document.querySelector('.spin') !== null,
          save: document.querySelector('.status-save')?.textContent.trim() ?? null,
        };`,
      )
      .catch((failure) => failure.message);
    throw new Error(
      `${error.message}; toasts shown: ${JSON.stringify(shown)}; the page: ${JSON.stringify(page)}; ${sessionProgramState(session)}`,
    );
  }
}

// Hands a file to a (hidden) file input the way WebDriver does: "element send keys" with its path.
export function chooseFile(session, selector, path) {
  return sendKeys(session, selector, path);
}

// WebDriver's "element send keys" to the first element the selector matches.
async function sendKeys(session, selector, text) {
  const found = await session.driver.request('POST', session.path('/element'), { using: 'css selector', value: selector });
  await session.driver.request('POST', session.path(`/element/${found[ELEMENT]}/value`), { text });
}

// The files that have landed in the test folder's downloads, once one matches.
export async function waitForDownload(testDir, pattern) {
  const folder = join(testDir, 'downloads');
  let name;
  await waitFor(`a download matching ${pattern}`, () => {
    if (!existsSync(folder)) return false;
    const files = readdirSync(folder);
    name = files.find((file) => pattern.test(file));
    // The reserved file is empty until the engine has written the whole download into it.
    return name !== undefined && statSync(join(folder, name)).size > 0 && !files.some((file) => file.endsWith('.wkdownload'));
  });
  return join(folder, name);
}

export async function openSettings(session) {
  await waitFor('the workspace', () => session.execute("return document.querySelector('.notes-app') !== null;"));
  await click(session, 'button[aria-label="Settings"]');
  await waitFor('the settings', () =>
    session.execute(`return document.querySelector('dialog[aria-label="Make yourself at home"]') !== null;`),
  );
}
