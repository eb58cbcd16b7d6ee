import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { withPage as withSessionPage } from './fixtures';
import { startSession, type OpenOptions, type Session } from './harness';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const withPage = (options: OpenOptions, run: (page: Page) => Promise<void>) => withSessionPage(session, options, run);

async function openGraph(page: Page) {
  await page.locator('.note-card').first().waitFor();
  await page.keyboard.press('Control+g');
  await page.locator('.graph-view').waitFor();
}

/** Where the label layer shows each title: changes while the layout moves. */
const labelPlaces = (page: Page) =>
  page.locator('.graph-labels span').evaluateAll((spans) => spans.map((span) => (span as HTMLElement).style.transform).join('|'));

const saves = (page: Page) => page.evaluate(() => window.__fake.saves);

describe('graph view', () => {
  it('opens on Ctrl+G with the welcome notebook counted and labelled', async () => {
    await withPage({ stored: null }, async (page) => {
      await openGraph(page);
      expect(await page.locator('.graph-count').textContent()).toBe('6 notes · 5 links');
      expect(await page.locator('.graph-view canvas').getAttribute('aria-label')).toBe(
        'Graph of 6 notes and 5 links. Scroll or pinch to zoom, drag to move, use the note list to open notes.',
      );
      await expect.poll(() => page.locator('.graph-labels span:visible').count()).toBe(6);
      await page.keyboard.press('Control+g');
      await page.locator('.document-title').waitFor();
    });
  });

  it('lays out 401 notes in the worker file, drawing at a pixel ratio of 1 on a dense screen', async () => {
    await withPage({ generate: 401 }, async (page) => {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1480, height: 900, deviceScaleFactor: 2, mobile: false });
      expect(await page.evaluate(() => window.devicePixelRatio)).toBe(2);
      const worker = page.waitForEvent('request', (request) => /\/assets\/graph\.worker-[\w-]+\.js$/.test(request.url()));
      await openGraph(page);
      await worker;
      const size = await page
        .locator('.graph-view canvas')
        .evaluate((canvas: HTMLCanvasElement) => [canvas.width, Math.round(canvas.getBoundingClientRect().width)]);
      expect(size[0]).toBe(size[1]);
      const first = await labelPlaces(page);
      await expect.poll(() => labelPlaces(page)).not.toBe(first);
    });
  });

  it('keeps the layout moving on the page when the worker cannot start', async () => {
    await withPage({ generate: 401 }, async (page) => {
      await page.addInitScript(() => {
        window.Worker = class {
          constructor() {
            throw new Error('workers are refused');
          }
        } as unknown as typeof Worker;
      });
      await page.reload();
      await openGraph(page);
      const first = await labelPlaces(page);
      await expect.poll(() => labelPlaces(page)).not.toBe(first);
      const later = await labelPlaces(page);
      await expect.poll(() => labelPlaces(page)).not.toBe(later);
    });
  });

  it('pages the keyboard note list by 100', async () => {
    await withPage({ generate: 250 }, async (page) => {
      await openGraph(page);
      await page.getByRole('button', { name: 'Browse graph notes' }).click();
      const count = page.locator('.graph-list-count');
      expect(await count.textContent()).toBe('1–100 of 250');
      await page.getByRole('button', { name: 'Next graph notes' }).click();
      await page.getByRole('button', { name: 'Next graph notes' }).click();
      expect(await count.textContent()).toBe('201–250 of 250');
      expect(await page.locator('.graph-list-pages span').textContent()).toBe('Page 3 of 3');
      expect(await page.getByRole('button', { name: 'Next graph notes' }).isDisabled()).toBe(true);
      expect(await page.locator('.graph-list li').first().textContent()).toBe('Note 200, 0 links');
      await page.getByLabel('Find a note in graph').fill('note 24');
      expect(await count.textContent()).toBe('1–11 of 11');
    });
  });

  it('changes the forces live and saves them once, when the slider is let go', async () => {
    await withPage({ stored: null }, async (page) => {
      await openGraph(page);
      await expect.poll(async () => (await saves(page)).length).toBe(1);
      await page.locator('.graph-forces summary').click();
      const slider = page.getByRole('slider', { name: 'Link distance' });
      const box = (await slider.boundingBox())!;
      const y = box.y + box.height / 2;
      await page.mouse.move(box.x + box.width * 0.2, y);
      await page.mouse.down();
      for (const share of [0.4, 0.6, 0.8]) await page.mouse.move(box.x + box.width * share, y, { steps: 3 });
      const shown = await page.locator('.graph-physics-panel output').nth(3).textContent();
      expect(shown).not.toBe('70 px');
      expect(await saves(page)).toHaveLength(1);
      await page.mouse.up();
      await expect.poll(async () => (await saves(page)).length).toBe(2);
      const physics = (await saves(page))[1].settings.graphPhysics;
      expect(`${physics.distance} px`).toBe(shown);
      await page.waitForTimeout(300);
      expect(await saves(page)).toHaveLength(2);
    });
  });

  it('selects a note with Ctrl+click while another list scope hides it, and stays in the graph', async () => {
    await withPage({ stored: null }, async (page) => {
      await page.locator('.note-card').first().waitFor();
      await page
        .getByRole('button', { name: /^Favorites/ })
        .first()
        .click();
      await openGraph(page);
      await page.locator('.graph-filters summary').first().click();
      await page.getByLabel('Filter graph by title').fill('Idea garden');
      await expect.poll(() => page.locator('.graph-count').textContent()).toBe('1 note · 0 links');
      await page.locator('.graph-filters summary').first().click();
      const box = (await page.locator('.graph-view canvas').boundingBox())!;
      await page.keyboard.down('Control');
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      await page.keyboard.up('Control');
      const idea = (await saves(page))[0].notes.find((note) => note.title === 'Idea garden')!;
      await expect.poll(async () => (await saves(page)).at(-1)?.settings.selectedId).toBe(idea.id);
      await page.waitForTimeout(200);
      expect((await saves(page)).at(-1)?.settings.selectedId).toBe(idea.id);
      expect(await page.locator('.graph-view').count()).toBe(1);
    });
  });
});
