import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startSession, type Session } from './harness';
import { note, notebook, withPage } from './fixtures';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const count = (page: Page) => page.locator('.find-count').textContent();
const current = (page: Page) =>
  page.evaluate(() => {
    const [match] = CSS.highlights.get('vellumry-find-current') ?? [];
    if (!match) return null;
    // The text the match covers, whatever kind of range the bar keeps.
    const range = document.createRange();
    range.setStart(match.startContainer, match.startOffset);
    range.setEnd(match.endContainer, match.endOffset);
    return range.toString();
  });

async function find(page: Page, query: string) {
  await page.locator('.note-card').first().click();
  await page.keyboard.press('Control+f');
  await page.getByRole('textbox', { name: 'Find in note' }).fill(query);
}

describe('find bar', () => {
  // One test a case, each on a page of its own: a loaded machine then spends its time limit on
  // one page, not on all of them.
  it.each([
    { body: 'abab ab', query: 'ab', count: '1 of 3' },
    { body: 'aaaa', query: 'aa', count: '1 of 2' },
    { body: 'Word word WORD', query: 'word', count: '1 of 3' },
    { body: 'end end', query: 'end ', count: '1 of 1' },
    { body: 'İİİ abc', query: 'abc', count: '1 of 1' },
    { body: 'split **wo**rd', query: 'word', count: 'No matches' },
    { body: 'plain text\n\n```mermaid\nflowchart LR\n  A --> B\n```', query: 'source', count: 'No matches' },
    {
      body: 'diagram one\n\n```mermaid\nflowchart LR\n  A --> B\n```\n\ndiagram two\n\n```mermaid\nflowchart LR\n  C --> D\n```\n\ndiagram three',
      query: 'diagram',
      count: '1 of 3',
    },
    // Shown as written under the program's sentence, first on the page and further down.
    { body: '[[b]] '.repeat(1_000), query: 'a', count: 'No matches' },
    { body: 'first\n\n'.repeat(2_000) + '[[b]] '.repeat(1_000), query: 'complex', count: 'No matches' },
  ])(
    'counts matches without overlaps, case-insensitively, within text nodes: "$query" finds $count',
    async ({ body, query, count: expected }) => {
      await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
        await page.locator('.prose[data-shown="all"]').waitFor();
        await find(page, query);
        await expect.poll(() => count(page)).toBe(expected);
        if (expected !== 'No matches') expect((await current(page))?.toLowerCase()).toBe(query.toLowerCase());
      });
    },
  );

  it('caps the matches at 1,000, wraps when stepping and opens a collapsed callout', async () => {
    const body = '> [!faq]- Hidden\n> needle here\n\n' + 'x '.repeat(5_000);
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      await find(page, 'x');
      await expect.poll(() => count(page)).toBe('1 of 1000');
      await page.keyboard.press('Shift+Enter');
      await expect.poll(() => count(page)).toBe('1000 of 1000');
      await page.keyboard.press('Enter');
      await expect.poll(() => count(page)).toBe('1 of 1000');

      await page.getByRole('textbox', { name: 'Find in note' }).fill('needle');
      await expect.poll(() => count(page)).toBe('1 of 1');
      expect(await page.locator('details.callout').evaluate((details) => (details as HTMLDetailsElement).open)).toBe(true);

      // No marks outlive the matches they stood for, nor the bar itself.
      const marks = () =>
        page.evaluate(() => ['vellumry-find', 'vellumry-find-current'].map((name) => CSS.highlights.get(name)?.size ?? 0));
      await page.getByRole('textbox', { name: 'Find in note' }).fill('absent');
      await expect.poll(() => count(page)).toBe('No matches');
      expect(await marks()).toEqual([0, 0]);
      await page.keyboard.press('Escape');
      expect(await marks()).toEqual([0, 0]);
    });
  });

  it('marks every match on screen after stepping and after scrolling', async () => {
    const body = Array.from({ length: 1_200 }, (_, line) => `line ${line} has one needle, and a few more words to make it long`).join(
      '\n\n',
    );
    // Each paragraph on screen that holds a match is covered by a marked range.
    const unmarked = () =>
      page.evaluate(() => {
        const marked = new Set<Element | null>(
          [...(CSS.highlights.get('vellumry-find') ?? [])].map((range) => range.startContainer.parentElement),
        );
        // A stretch the browser skips keeps an estimated height, and its paragraphs' boxes can
        // reach past it into the screen without being shown: only those of shown stretches count.
        const onScreen = (element: Element) => {
          const box = element.getBoundingClientRect();
          return box.bottom > 0 && box.top < window.innerHeight;
        };
        const paragraphs = [...document.querySelectorAll('.document-content .prose p')].filter(
          (p) => onScreen(p) && onScreen(p.closest('.read-stretch') ?? p) && Number(p.textContent?.split(' ')[1]) < 1_000,
        );
        return { seen: paragraphs.length, unmarked: paragraphs.filter((p) => !marked.has(p)).map((p) => p.textContent) };
      });
    let page!: Page;
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (opened) => {
      page = opened;
      await find(page, 'needle');
      await expect.poll(() => count(page)).toBe('1 of 1000');
      await page.keyboard.press('Shift+Enter');
      await expect.poll(() => count(page)).toBe('1000 of 1000');
      await expect.poll(() => page.locator('.document-content .prose p').nth(999).isVisible()).toBe(true);
      await expect.poll(unmarked).toEqual({ seen: expect.any(Number), unmarked: [] });
      expect((await unmarked()).seen).toBeGreaterThan(3);

      await page
        .locator('.document-content .prose p')
        .nth(450)
        .evaluate((p) => p.scrollIntoView());
      await expect.poll(unmarked).toEqual({ seen: expect.any(Number), unmarked: [] });
      expect((await unmarked()).seen).toBeGreaterThan(3);
    });
  });

  it('searches content that arrives after the search, keeping the current match', async () => {
    await withPage(session, { stored: notebook([note(1, { body: 'go here\n\nand go there' })]) }, async (page) => {
      await find(page, 'go');
      await expect.poll(() => count(page)).toBe('1 of 2');
      await page.keyboard.press('Enter');
      await expect.poll(() => count(page)).toBe('2 of 2');
      // As the read view adds the next stretch of a long note.
      await page.locator('.document-content .prose').evaluate((root) => {
        const stretch = document.createElement('div');
        stretch.innerHTML = '<p>go on</p>';
        root.append(stretch);
      });
      await expect.poll(() => count(page)).toBe('2 of 3');
      await page.keyboard.press('Enter');
      await expect.poll(() => current(page)).toBe('go');
      await expect.poll(() => count(page)).toBe('3 of 3');
    });
  });

  it('searches again after a task is ticked and after switching views', async () => {
    const body = '- [ ] go\n\ngo go';
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      await find(page, 'go');
      await expect.poll(() => count(page)).toBe('1 of 3');
      await page.keyboard.press('Enter');
      await expect.poll(() => count(page)).toBe('2 of 3');
      await page.getByRole('checkbox').click();
      await expect.poll(() => count(page)).toBe('1 of 3');

      await page.getByRole('button', { name: 'Visual' }).click();
      await page.getByRole('button', { name: 'Read' }).click();
      await expect.poll(() => current(page)).toBe('go');
      const inPage = await page.evaluate(() =>
        [...(CSS.highlights.get('vellumry-find') ?? [])].every((range) => range.startContainer.isConnected),
      );
      expect(inPage).toBe(true);
      expect(await page.locator('.find-replace').count()).toBe(1);
    });
  });
});

const menuLabels = (page: Page) => page.locator('.context-menu [role=menuitem]').allTextContents();

describe('note actions menu', () => {
  const menu = (page: Page) => page.locator('.dropdown-menu');

  it('closes on Escape when opened with the mouse, and when a shortcut opens a dialog', async () => {
    await withPage(session, { stored: notebook([note(1)]) }, async (page) => {
      const trigger = page.getByRole('button', { name: 'Note actions' });
      await trigger.click();
      await menu(page).waitFor();
      // WebKit leaves a clicked button unfocused: the keys go to the page's body.
      await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
      await page.keyboard.press('Escape');
      await expect.poll(() => menu(page).count()).toBe(0);

      await trigger.click();
      await menu(page).waitFor();
      await page.keyboard.press('Control+k');
      await expect.poll(() => page.getByRole('dialog').isVisible()).toBe(true);
      expect(await menu(page).count()).toBe(0);
    });
  });
});

describe('context menu', () => {
  it('offers the entries for live notes, notes in the trash and folders', async () => {
    const notes = [note(1, { favorite: true }), note(2, { deletedAt: 1_700_000_000_900 })];
    await withPage(session, { stored: notebook(notes) }, async (page) => {
      await page.locator('.note-card').first().click({ button: 'right' });
      expect(await menuLabels(page)).toEqual([
        'Open',
        'Rename',
        'Duplicate',
        'Open as sticky note',
        'Remove from favorites',
        'Move to folder…',
        'Export Markdown',
        'Move to Trash',
      ]);
      expect(await page.locator('.context-menu').getAttribute('aria-label')).toBe('Note actions');
      await page.keyboard.press('Escape');
      await page.locator('.folder-nav button').first().click({ button: 'right' });
      expect(await menuLabels(page)).toEqual(['New note here', 'Rename folder…', 'Delete folder…']);
      await page.keyboard.press('Escape');
      // The folder's own menu button keeps its tooltip off the menu it opened.
      await page.locator('.folder-nav button').first().click();
      const folderActions = page.getByRole('button', { name: 'Folder actions' });
      expect(await folderActions.getAttribute('title')).toBe('Folder actions');
      await folderActions.click();
      expect(await menuLabels(page)).toEqual(['New note here', 'Rename folder…', 'Delete folder…']);
      expect(await folderActions.getAttribute('title')).toBe('');
      await page.keyboard.press('Escape');
      expect(await folderActions.getAttribute('title')).toBe('Folder actions');
      await page.locator('.bottom-nav button', { hasText: 'Trash' }).click();
      await page.locator('.note-card').first().click({ button: 'right' });
      expect(await menuLabels(page)).toEqual(['Open', 'Restore note']);
      await page.getByRole('menuitem', { name: 'Restore note' }).click();
      await expect.poll(() => page.locator('.toast').textContent()).toBe('Note restored.');
    });
  });

  it('stays inside the window, wraps from the keyboard and gives focus back', async () => {
    await withPage(session, { stored: notebook([note(1), note(2)]), width: 900, height: 900 }, async (page) => {
      const card = page.locator('.note-card').first();
      await card.focus();
      // Opened in the corner, the menu moves up and left to end 8 px inside the window.
      await card.evaluate((element) =>
        element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 899, clientY: 899 })),
      );
      const box = await page.locator('.context-menu').boundingBox();
      expect(box && Math.round(box.x + box.width)).toBe(892);
      expect(box && box.y >= 8 && Math.round(box.y + box.height) === 892).toBe(true);

      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Open');
      await page.keyboard.press('ArrowUp');
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Move to Trash');
      await page.keyboard.press('ArrowDown');
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Open');
      await page.keyboard.press('Escape');
      expect(await page.locator('.context-menu').count()).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.classList.contains('note-card'))).toBe(true);

      // From the keyboard the menu opens just inside the card, whatever point the engine reports.
      await card.focus();
      await page.keyboard.press('Shift+F10');
      await card.evaluate((element) =>
        element.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 40, clientY: 40 })),
      );
      const cardBox = await card.boundingBox();
      const menuBox = await page.locator('.context-menu').boundingBox();
      expect(menuBox && cardBox && [Math.round(menuBox.x - cardBox.x), Math.round(menuBox.y - (cardBox.y + cardBox.height))]).toEqual([
        16, -4,
      ]);
    });
  });
});
