import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { openPage, pageErrors, startSession, type Session } from './harness';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

async function withPage(options: Parameters<typeof openPage>[1], run: (page: Page) => Promise<void>) {
  const page = await openPage(session, options);
  try {
    await run(page);
    expect(pageErrors(page)).toEqual([]);
  } finally {
    await page.close();
  }
}

describe('first run', () => {
  it('shows the welcome notebook with its first note selected and saves it once', async () => {
    await withPage({ stored: null }, async (page) => {
      const active = page.locator('.note-card.active h2');
      await expect.poll(() => active.textContent()).toBe('A little space for big ideas');
      await expect.poll(() => page.locator('.statusbar').textContent()).toContain('Saved on this device');
      const saves = await page.evaluate(() => window.__fake.saves);
      expect(saves).toHaveLength(1);
      expect(saves[0].notes).toHaveLength(6);
      expect(saves[0].settings.selectedId).toBe(saves[0].notes[0].id);
      expect(await page.locator('.document-title').inputValue()).toBe('A little space for big ideas');
      expect(await page.title()).toBe('A little space for big ideas — Vellumry');
      expect(await page.locator('.window-title').textContent()).toContain('A little space for big ideas');
    });
  });
});
