// The read view's screenshots in docs/screenshots, taken on request only:
//   VELLUMRY_SCREENSHOTS=1 npm run test:browser -- screenshots
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST, startSession, type Session } from './harness';
import { note, notebook, withPage } from './fixtures';

const wanted = process.env.VELLUMRY_SCREENSHOTS === '1';
const folder = join(DIST, '..', 'docs', 'screenshots');
let session: Session;

beforeAll(async () => {
  if (wanted) session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const SIZE = { width: 1480, height: 950 };
const shot = (page: Page, name: string) => page.screenshot({ path: join(folder, `read-${name}.png`) });

const DEMO = `Plans for the week, with a [[Reading list]] and #ideas.

> [!tip] Remember
> Small steps, every day.

\`\`\`mermaid
flowchart LR
  Idea --> Draft --> Note
\`\`\`

- [x] Sketch the outline
- [ ] Share it`;

it.skipIf(!wanted)('takes the read view screenshots', async () => {
  mkdirSync(folder, { recursive: true });
  for (const theme of ['dark', 'light']) {
    await withPage(session, { stored: null, ...SIZE }, async (page) => {
      await expect.poll(() => page.locator('.prose h1, .prose p').count()).toBeGreaterThan(0);
      if (theme === 'light') await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
      await shot(page, `welcome-${theme}`);
    });
  }
  const notes = [note(1, { title: 'This week', body: DEMO }), note(2, { title: 'Reading list', body: '#ideas' })];
  await withPage(session, { stored: notebook(notes), ...SIZE }, async (page) => {
    await expect.poll(() => page.locator('.diagram-canvas svg').count()).toBe(1);
    await shot(page, 'callout-diagram');
    await page.locator('.note-card').nth(1).click({ button: 'right' });
    await shot(page, 'context-menu');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Control+f');
    await page.getByRole('textbox', { name: 'Find in note' }).fill('e');
    await expect.poll(() => page.locator('.find-count').textContent()).toMatch(/of/);
    await shot(page, 'find-bar');
  });
});
