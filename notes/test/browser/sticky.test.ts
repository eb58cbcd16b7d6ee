import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { StickyEdit, StickyNotePayload } from '../../src/bridge/types';
import { note, notebook, withPage } from './fixtures';
import { startSession, type Session } from './harness';
import type { FakeStickyOptions } from './fakeSticky';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

describe('the sticky-note page', () => {
  const openSticky = (sticky: FakeStickyOptions, run: (page: Page) => Promise<void>) =>
    withPage(session, { sticky, clock: true, width: 340, height: 320 }, run);
  const calls = (page: Page) => page.evaluate(() => window.__sticky.calls.filter((call) => call.name !== 'sticky_pinned'));
  const deliver = (page: Page, payload: Partial<StickyNotePayload>) =>
    page.evaluate(
      (value) => window.__sticky.note({ id: 'n1', title: 'Groceries', body: 'milk', theme: 'light', ack: 0, ...value }),
      payload,
    );
  // The visual editor by default, the source editor in source mode: both are the one editable element.
  const EDITOR = '.sticky-body [contenteditable=true]';
  const editorText = (page: Page) => page.locator(EDITOR).textContent();
  /**
   * Delivers the note and waits until the editor, loaded on first use, shows it; the paused
   * clock is moved on so that the page's timers for showing it run.
   */
  const deliverShown = async (page: Page, payload: Partial<StickyNotePayload> = {}) => {
    await deliver(page, payload);
    await pause(page);
    await expect.poll(() => editorText(page)).toBe(payload.body ?? 'milk');
  };
  /** Stops the page's clock, so that only runFor lets the edit queue's timer fire. */
  const pause = async (page: Page) => page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);

  it('waits for its note, then shows it, takes its theme and sends typing as one numbered edit', async () => {
    await openSticky({}, async (page) => {
      await expect.poll(() => page.locator('.sticky-waiting[role=status]').textContent()).toBe('Opening note…');
      expect(await page.locator('.sticky-title').textContent()).toBe('Sticky note');
      expect(await calls(page)).toEqual([{ name: 'sticky_ready', args: [] }]);
      expect(await page.locator('.sticky-controls button').evaluateAll((buttons) => buttons.map((b) => b.getAttribute('title')))).toEqual([
        'Stop keeping on top',
        'Open in notebook',
        'Close sticky note (Ctrl W)',
      ]);

      await deliver(page, {});
      await expect.poll(() => editorText(page)).toBe('milk');
      await pause(page);
      expect(await page.locator('.sticky-waiting').count()).toBe(0);
      expect(await page.title()).toBe('Groceries - Sticky note');
      expect(await page.locator('html').getAttribute('data-theme')).toBe('light');
      expect(await page.locator('.sticky-body').getAttribute('class')).toBe('sticky-body visual');

      await page.locator(EDITOR).click();
      await page.keyboard.type(' and eggs');
      expect(await page.locator('.sticky-body').getAttribute('class')).toBe('sticky-body visual editing');
      // The notebook's answer to an earlier change arrives while the typing is unsent.
      await deliver(page, { title: '', body: 'bread', theme: 'dark' });
      await expect.poll(() => page.locator('.sticky-title').textContent()).toBe('Untitled');
      expect(await page.title()).toBe('Untitled - Sticky note');
      expect(await page.locator('html').getAttribute('data-theme')).toBe('dark');
      expect(await editorText(page)).toBe('milk and eggs');

      await page.clock.runFor(150);
      await expect
        .poll(() => calls(page))
        .toEqual([
          { name: 'sticky_ready', args: [] },
          { name: 'sticky_edit', args: ['milk and eggs', 1] },
        ]);
      // Only a payload that has seen send 1 may replace the text.
      await deliver(page, { body: 'older', ack: 0 });
      await deliver(page, { body: 'milk, eggs, bread', ack: 1 });
      await expect.poll(() => editorText(page)).toBe('milk, eggs, bread');
    });
  });

  it('edits as rich text by default and as Markdown in source mode, sending both through the relay', async () => {
    await openSticky({}, async (page) => {
      await deliver(page, { body: '# Shop\n\n- [ ] milk\n' });
      await pause(page);
      const visual = page.locator('.sticky-body.visual .ProseMirror');
      await expect.poll(() => visual.locator('h1').textContent()).toBe('Shop');
      // No notes and no link handler here: the page offers nothing to pick from.
      await visual.locator('li').click();
      await page.keyboard.press('End');
      await page.keyboard.type(' ');
      await page.keyboard.press('Control+b');
      await page.keyboard.type('eggs');
      await page.clock.runFor(150);
      await expect
        .poll(() => calls(page))
        .toEqual([
          { name: 'sticky_ready', args: [] },
          { name: 'sticky_edit', args: ['# Shop\n\n- [ ] milk **eggs**\n', 1] },
        ]);

      await page.getByRole('button', { name: 'Markdown source' }).click();
      await expect.poll(() => page.locator('.sticky-body').getAttribute('class')).toBe('sticky-body source editing');
      await page.locator('.sticky-body .cm-content').click();
      await page.keyboard.press('Control+Home');
      await page.keyboard.press('End');
      await page.keyboard.type('ping');
      await page.clock.runFor(150);
      await expect
        .poll(async () => (await calls(page)).at(-1))
        .toEqual({
          name: 'sticky_edit',
          args: ['# Shopping\n\n- [ ] milk **eggs**\n', 2],
        });
      await page.getByRole('button', { name: 'Edit visually' }).click();
      await expect.poll(() => visual.locator('h1').textContent()).toBe('Shopping');
      expect(await visual.locator('li strong').textContent()).toBe('eggs');
    });
  });

  it('keeps the line being typed above the formatting toolbar as the note outgrows the window', async () => {
    await openSticky({}, async (page) => {
      await deliverShown(page, { body: 'first line' });
      await page.locator(EDITOR).click();
      await page.keyboard.press('Control+End');
      const toolbar = page.locator('.sticky-body .visual-toolbar');
      await toolbar.waitFor();
      /** How far the caret's line reaches below the toolbar's top edge (at most 0 when clear of it). */
      const caretUnderToolbar = () =>
        page.evaluate(() => {
          const caret = window.getSelection()!.getRangeAt(0).getBoundingClientRect();
          const bar = document.querySelector('.sticky-body .visual-toolbar')!.getBoundingClientRect();
          return caret.bottom - bar.top;
        });
      for (let line = 2; line <= 24; line += 1) {
        await page.keyboard.press('Enter');
        await page.keyboard.type(`line ${line}`);
        expect(await caretUnderToolbar()).toBeLessThanOrEqual(0);
      }
      expect(await page.locator('.sticky-body').evaluate((body) => body.scrollTop)).toBeGreaterThan(0);
    });
  });

  it.each([
    { how: 'keys', last: 'sticky_close' },
    { how: 'manager', last: 'sticky_close' },
    { how: 'flush', last: 'sticky_flushed' },
  ] as const)(
    "sends the pending edit before closing, on Ctrl+W and on the window manager's close, and before answering the notebook's flush: $how",
    async ({ how, last }) => {
      await openSticky({}, async (page) => {
        await deliverShown(page);
        await page.locator(EDITOR).click();
        await page.keyboard.type('x');
        if (how === 'keys') await page.keyboard.press('Control+w');
        else if (how === 'manager') await page.evaluate(() => window.__sticky.closeRequest());
        else await page.evaluate(() => window.__sticky.flushRequest());
        await expect
          .poll(() => calls(page))
          .toEqual([
            { name: 'sticky_ready', args: [] },
            { name: 'sticky_edit', args: ['milkx', 1] },
            { name: last, args: [] },
          ]);
      });
    },
  );

  it('flips the pin, and shows why it cannot reach the notebook', async () => {
    await openSticky({ pinned: false, readyError: 'This sticky note was closed.' }, async (page) => {
      const pin = page.locator('.sticky-controls button[aria-pressed]');
      await expect.poll(() => pin.getAttribute('aria-label')).toBe('Keep on top');
      expect(await pin.getAttribute('aria-pressed')).toBe('false');
      await pin.click();
      await expect.poll(() => pin.getAttribute('aria-pressed')).toBe('true');
      expect(await pin.getAttribute('title')).toBe('Stop keeping on top');
      expect(await page.locator('.sticky-error[role=alert]').textContent()).toBe('This sticky note could not reach your notebook.');
      expect(await page.locator('.sticky-waiting').textContent()).toBe('Opening note…');
    });
  });

  it('shows a refused edit and keeps the text', async () => {
    await openSticky({ editError: 'This note is too long to edit here.' }, async (page) => {
      await deliverShown(page);
      await page.locator(EDITOR).click();
      await page.keyboard.type('y');
      await page.clock.runFor(150);
      await expect.poll(() => page.locator('.sticky-error').textContent()).toBe('This note is too long to edit here.');
      expect(await editorText(page)).toBe('milky');
    });
  });

  it('sends the last edit before asking the notebook to show the note', async () => {
    await openSticky({}, async (page) => {
      await deliverShown(page);
      await page.locator(EDITOR).click();
      await page.keyboard.type('z');
      await page.getByRole('button', { name: 'Open in notebook' }).click();
      await expect
        .poll(() => calls(page))
        .toEqual([
          { name: 'sticky_ready', args: [] },
          { name: 'sticky_edit', args: ['milkz', 1] },
          { name: 'sticky_reveal', args: [] },
        ]);
    });
  });
});

describe('the notebook side of the relay', () => {
  const ID = note(1).id;
  const stored = notebook([note(1, { body: 'first body' }), note(2)], { view: 'write', theme: 'dark' });
  const fakeCalls = (page: Page, name: string) =>
    page.evaluate((wanted) => window.__fake.calls.filter((call) => call.name === wanted).map((call) => call.args), name);
  const emit = (page: Page, event: string, payload: unknown) =>
    page.evaluate(([name, value]) => window.__fake.emit(name as string, value), [event, payload] as const);

  it('restores once after load, answers requests, merges edits without echo and forgets a trashed note', async () => {
    await withPage(session, { stored, stickies: { restore: [ID] } }, async (page) => {
      await page.locator('.cm-content').waitFor();
      await expect.poll(() => fakeCalls(page, 'sticky_restore')).toEqual([[]]);
      expect(await fakeCalls(page, 'sticky_send')).toEqual([]);

      await emit(page, 'sticky:request', ID);
      await expect
        .poll(() => fakeCalls(page, 'sticky_send'))
        .toEqual([[ID, { id: ID, title: 'Note 1', body: 'first body', theme: 'dark', ack: 0 }]]);

      const edit: StickyEdit = { id: ID, body: 'from the sticky', seq: 3 };
      await emit(page, 'sticky:edit', edit);
      await expect.poll(() => page.evaluate(() => window.__fake.saves.at(-1)?.notes[0].body)).toBe('from the sticky');
      await expect.poll(() => page.locator('.cm-content').textContent()).toBe('from the sticky');
      // A renamed note goes out with the new title and the edit's number, and the edit is not echoed alone.
      await page.locator('.document-title').fill('Renamed');
      await expect.poll(async () => (await fakeCalls(page, 'sticky_send')).length).toBe(2);
      expect((await fakeCalls(page, 'sticky_send'))[1]).toEqual([
        ID,
        { id: ID, title: 'Renamed', body: 'from the sticky', theme: 'dark', ack: 3 },
      ]);

      await page.getByRole('button', { name: 'Note actions' }).click();
      await page.getByRole('menuitem', { name: 'Move to Trash' }).click();
      await expect.poll(() => fakeCalls(page, 'sticky_forget')).toEqual([[ID]]);
      expect(await fakeCalls(page, 'sticky_restore')).toHaveLength(1);
      expect(await fakeCalls(page, 'sticky_send')).toHaveLength(2);
    });
  });

  it('opens a sticky note from the note actions and shows the native refusal', async () => {
    const limit = 'You can keep up to 24 sticky notes open. Close one first.';
    await withPage(session, { stored, stickies: { openError: limit } }, async (page) => {
      await page.getByRole('button', { name: 'Note actions' }).click();
      const labels = await page.getByRole('menuitem').allTextContents();
      expect(labels.indexOf('Open as sticky note')).toBe(labels.indexOf('Duplicate note') + 1);
      await page.getByRole('menuitem', { name: 'Open as sticky note' }).click();
      await expect.poll(() => page.locator('.toast').textContent()).toBe(limit);
      expect(await fakeCalls(page, 'sticky_open')).toEqual([[ID]]);
    });
  });

  it('opens from the context menu and tracks the note, and reveals a note on request', async () => {
    await withPage(session, { stored, stickies: {} }, async (page) => {
      await page.locator('.note-card').nth(1).click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Open as sticky note' }).click();
      await expect.poll(() => fakeCalls(page, 'sticky_open')).toEqual([[ID]]);
      // A tracked note is relayed on change without being asked first.
      await page.locator('.document-title').fill('Changed');
      await expect.poll(async () => (await fakeCalls(page, 'sticky_send')).map((call) => call[0])).toEqual([ID]);

      await emit(page, 'sticky:reveal', note(2).id);
      await expect.poll(() => page.locator('.document-title').inputValue()).toBe('Note 2');
    });
  });
});
