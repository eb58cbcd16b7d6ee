// A failure while one area renders stays in that area: it shows a sentence and a way on,
// and the rest of the window, saving included, keeps working.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { note, notebook, withPage as withSessionPage } from './fixtures';
import { openPage, startSession, type OpenOptions, type Session } from './harness';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const withPage = (options: OpenOptions, run: (page: Page) => Promise<void>) => withSessionPage(session, options, run);
const alert = (page: Page) => page.locator('.area-error[role="alert"] p');
const lastTitle = (page: Page) => page.evaluate(() => window.__fake.saves.at(-1)?.notes[0]?.title);

/** The rest of the window still works: the title takes typing and the change is saved. */
async function stillSaves(page: Page, title: string) {
  const field = page.getByRole('textbox', { name: 'Note title' });
  await field.fill(title);
  await expect.poll(() => lastTitle(page)).toBe(title);
}

describe('a failing area', () => {
  it('a dialog shows the failure in a dialog of its own, which closes', async () => {
    // An update status whose message is not text cannot be rendered by the settings.
    const updateStatus = { phase: 'idle', message: { broken: true } } as never;
    await withPage({ stored: notebook([note(1)]), updateStatus }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      await page.keyboard.press('Control+Comma');
      const fallback = page.locator('dialog[aria-label="Something went wrong"]');
      await expect.poll(() => fallback.locator('.area-error p').textContent()).toMatch(/dialog ran into a problem/);
      await fallback.getByRole('button', { name: 'Close', exact: true }).click();
      await expect.poll(() => page.locator('dialog[open]').count()).toBe(0);
      await stillSaves(page, 'After the dialog');
      // Another dialog opens normally.
      await page.keyboard.press('Control+k');
      await page.locator('dialog[aria-label="Find a thought"]').waitFor();
    });
  });

  it('the graph shows the failure in its place and closes back to the note', async () => {
    await withPage({ stored: notebook([note(1), note(2, { body: '[[Note 1]]' })]) }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      await page.evaluate(() => {
        HTMLCanvasElement.prototype.getContext = () => {
          throw new Error('No drawing surface');
        };
      });
      await page.keyboard.press('Control+g');
      await expect.poll(() => alert(page).textContent()).toMatch(/graph ran into a problem/);
      await expect.poll(() => page.locator('.note-card').count()).toBe(2);
      await page.getByRole('button', { name: 'Close the graph' }).click();
      await stillSaves(page, 'After the graph');
    });
  });

  it('an editor shows the failure in the note, keeps the edits and offers the read view', async () => {
    // Not through withPage: the half-built editor's own listeners keep throwing on input,
    // which is the injected fault's doing, not the page's.
    const page = await openPage(session, { stored: notebook([note(1, { body: 'Kept text' })]) });
    try {
      await page.locator('.document-content .prose').waitFor();
      await stillSaves(page, 'Before the editor');
      // The source editor cannot start without a mutation observer.
      await page.evaluate(() => {
        const original = window.MutationObserver;
        (window as unknown as { restoreObserver(): void }).restoreObserver = () => {
          window.MutationObserver = original;
        };
        window.MutationObserver = class {
          constructor() {
            throw new Error('No observer');
          }
        } as unknown as typeof MutationObserver;
      });
      await page.locator('.view-switch button', { hasText: 'Write' }).click();
      await expect.poll(() => alert(page).textContent()).toMatch(/could not be shown here/);
      await page.evaluate(() => (window as unknown as { restoreObserver(): void }).restoreObserver());
      await stillSaves(page, 'After the editor');
      await page.getByRole('button', { name: 'Show in Read' }).click();
      await expect.poll(() => page.locator('.document-content .prose').textContent()).toContain('Kept text');
      expect(await page.evaluate(() => window.__fake.saves.at(-1)?.notes[0]?.body)).toBe('Kept text');
    } finally {
      await page.close();
    }
  });
});
