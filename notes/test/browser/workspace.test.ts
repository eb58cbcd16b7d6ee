import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import type { Note, NotebookDocument } from '../../src/model/types';
import { note, withPage as withSessionPage } from './fixtures';
import { startSession, type OpenOptions, type Session } from './harness';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const withPage = (options: OpenOptions, run: (page: Page) => Promise<void>) => withSessionPage(session, options, run);

const statusText = (page: Page) => page.locator('.statusbar .status-save').textContent();
const saves = (page: Page) => page.evaluate(() => window.__fake.saves);
const callNames = (page: Page) => page.evaluate(() => window.__fake.callNames());

function notebook(notes: Note[], settings: Record<string, unknown> = {}): NotebookDocument {
  return { notes, settings: { selectedId: notes[0]?.id ?? null, ...settings } } as unknown as NotebookDocument;
}

describe('closing the window', () => {
  const closeAnswers = (page: Page) =>
    page.evaluate(() => window.__fake.calls.filter((call) => call.name === 'window_close_finish').map((call) => call.args[0]));

  it('answers a close request once the change on screen is written, and "not saved" when its save fails', async () => {
    await withPage({ stored: notebook([note(1), note(2)]) }, async (page) => {
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      await page.evaluate(() => window.__fake.holdSaves(true));
      await page.locator('.document-title').fill('Renamed before closing');
      await page.evaluate(() => window.__fake.emit('window:close-request'));
      await expect.poll(() => statusText(page)).toBe('Saving…');
      expect(await closeAnswers(page)).toEqual([]);
      await page.evaluate(() => window.__fake.holdSaves(false));
      await expect.poll(() => closeAnswers(page)).toEqual([true]);
      expect((await saves(page)).at(-1)?.notes.find((n) => n.id === note(1).id)?.title).toBe('Renamed before closing');

      await page.evaluate(() => window.__fake.setSaveError('Disk full.'));
      await page.locator('.document-title').fill('Renamed again');
      await page.evaluate(() => window.__fake.emit('window:close-request'));
      await expect.poll(() => closeAnswers(page)).toEqual([true, false]);
      expect(await statusText(page)).toBe('Could not save');
      expect(await page.locator('.toast').textContent()).toBe('Could not save your latest changes: Disk full. Export a copy now.');
    });
  });
});

describe('loading and saving', () => {
  it('shows the welcome notebook on first run with its first note selected and saves it once', async () => {
    await withPage({ stored: null }, async (page) => {
      await expect.poll(() => page.locator('.note-card.active h2').textContent()).toBe('A little space for big ideas');
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      const written = await saves(page);
      expect(written).toHaveLength(1);
      expect(written[0].notes.map((n) => n.title)).toContain('Reading list');
      expect(written[0].settings.selectedId).toBe(written[0].notes[0].id);
      expect(await page.locator('.document-title').inputValue()).toBe('A little space for big ideas');
      expect(await page.title()).toBe('A little space for big ideas — Vellumry');
      expect(await page.locator('.window-title').textContent()).toBe('Vellumry · A little space for big ideas');
    });
  });

  it('shows "Could not save" and its toast when a save fails, and recovers on the next change', async () => {
    await withPage({ stored: notebook([note(1), note(2)]), saveError: 'Invalid notebook.' }, async (page) => {
      await expect.poll(() => statusText(page)).toBe('Could not save');
      expect(await page.locator('.status-dot.error-dot').count()).toBe(1);
      expect(await page.locator('.toast').textContent()).toBe('Could not save your latest changes: Invalid notebook. Export a copy now.');
      await page.evaluate(() => window.__fake.setSaveError(null));
      await page.locator('.document-title').fill('Renamed');
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      const written = await saves(page);
      expect(written.at(-1)?.notes.find((n) => n.id === note(1).id)?.title).toBe('Renamed');
    });
  });

  it('shows what a save set aside, naming the copy, when the native side announces it', async () => {
    await withPage({ stored: notebook([note(1), note(2)]) }, async (page) => {
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      const kept = 'The note "Note 1" was changed outside Vellumry; that text is kept in ".quorvale/recovered/Note 1-0a1b.md".';
      await page.evaluate((text) => window.__fake.emit('vault:notice', { notices: [text] }), kept);
      await expect.poll(() => page.locator('.toast').textContent()).toBe(kept);
    });
  });

  it('replaces a stored selection of a trashed note with the first listed note, and saves that selection', async () => {
    const stored = notebook([note(1, { deletedAt: 5 }), note(2), note(3)], { selectedId: note(1).id });
    await withPage({ stored }, async (page) => {
      await expect.poll(() => page.locator('.note-card.active h2').textContent()).toBe('Note 3');
      await expect.poll(async () => (await saves(page)).at(-1)?.settings.selectedId).toBe(note(3).id);
    });
  });

  it('saves a change of the selection alone once it rests, and at once when the window closes', async () => {
    await withPage({ stored: notebook([note(1), note(2), note(3)]) }, async (page) => {
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      const before = (await saves(page)).length;
      // Both in one task: the selection moves twice before it can rest.
      await page.evaluate(() => {
        for (const title of ['Note 2', 'Note 3']) {
          const card = [...document.querySelectorAll<HTMLElement>('.note-card')].find(
            (element) => element.querySelector('h2')?.textContent === title,
          );
          card!.click();
        }
      });
      await expect.poll(async () => (await saves(page)).at(-1)?.settings.selectedId).toBe(note(3).id);
      expect(await saves(page)).toHaveLength(before + 1);

      await page.locator('.note-card h2', { hasText: /^Note 1$/ }).click();
      await page.evaluate(() => window.__fake.emit('window:close-request'));
      await expect
        .poll(() =>
          page.evaluate(() => window.__fake.calls.filter((call) => call.name === 'window_close_finish').map((call) => call.args[0])),
        )
        .toEqual([true]);
      const written = await saves(page);
      expect(written).toHaveLength(before + 2);
      expect(written.at(-1)?.settings.selectedId).toBe(note(1).id);
    });
  });

  it('creates a note in the folder of the scope, in Write mode, with Ctrl+Shift+N', async () => {
    const stored = notebook([note(1, { folder: 'Ideas' }), note(2)], { openIn: 'read' });
    await withPage({ stored }, async (page) => {
      await page.locator('.folder-nav button', { hasText: 'Ideas' }).click();
      await page.locator('.list-heading h1', { hasText: 'Ideas' }).waitFor();
      await page.keyboard.press('Control+Shift+N');
      await page.locator('.cm-content').waitFor();
      await expect.poll(async () => (await saves(page)).at(-1)?.notes.length).toBe(3);
      const last = (await saves(page)).at(-1)!;
      expect(last.notes[2]).toMatchObject({ title: 'Untitled', folder: 'Ideas' });
      expect(last.settings).toMatchObject({ selectedId: last.notes[2].id, view: 'write', pristine: false });
    });
  });
});

describe('layout', () => {
  const widthOf = (page: Page, selector: string) =>
    page.evaluate((s) => {
      const element = document.querySelector(s);
      if (!element || !(element as HTMLElement).checkVisibility({ visibilityProperty: true })) return 0;
      return Math.round(element.getBoundingClientRect().width);
    }, selector);
  const columns = async (page: Page) => [
    await widthOf(page, '.sidebar'),
    await widthOf(page, '.note-list'),
    await widthOf(page, '.workspace-main'),
    await widthOf(page, '.inspector'),
  ];

  it('sets the columns by window width', async () => {
    await withPage({ stored: notebook([note(1), note(2)]) }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      const table: [number, number[]][] = [
        [1800, [264, 316, 955, 265]],
        [1500, [256, 292, 710, 242]],
        [1321, [256, 292, 531, 242]],
        [1200, [248, 266, 468, 218]],
        [1121, [248, 266, 389, 218]],
        [1120, [236, 254, 630, 0]],
        [1000, [236, 254, 510, 0]],
        [851, [236, 254, 361, 0]],
        [800, [0, 256, 544, 0]],
        [500, [0, 500, 0, 0]],
      ];
      for (const [width, expected] of table) {
        await page.setViewportSize({ width, height: 800 });
        await expect.poll(() => columns(page), { message: `at ${width} px` }).toEqual(expected);
      }
      // At 620 px and less a note replaces the list; the drawer slides in over it.
      await page.locator('.note-card').first().click();
      await expect.poll(() => columns(page)).toEqual([0, 0, 500, 0]);
      await page.setViewportSize({ width: 800, height: 800 });
      await page.getByRole('button', { name: 'Open navigation' }).click();
      await expect.poll(() => widthOf(page, '.sidebar')).toBe(256);
      await page.getByRole('button', { name: 'Close navigation' }).click();
      await expect.poll(() => widthOf(page, '.sidebar')).toBe(0);
    });
  });

  it('shrinks the square format buttons with the window', async () => {
    await withPage({ stored: notebook([note(1)], { view: 'write' }), width: 1480, height: 800 }, async (page) => {
      const bold = page.getByRole('button', { name: 'Bold' });
      await bold.waitFor();
      const box = () =>
        bold.evaluate((element) => {
          const { width, height } = element.getBoundingClientRect();
          return [width, height];
        });
      for (const [width, side] of [
        [1480, 26],
        [1000, 25],
        [800, 23],
      ]) {
        await page.setViewportSize({ width, height: 800 });
        await expect.poll(box, { message: `at ${width} px` }).toEqual([side, side]);
      }
    });
  });

  it('collapses panes to rails from 851 px and ignores that below', async () => {
    await withPage({ stored: notebook([note(1)]), width: 900, height: 800 }, async (page) => {
      await page.getByRole('button', { name: 'Collapse sidebar' }).click();
      await page.getByRole('button', { name: 'Collapse note list' }).click();
      await expect.poll(() => columns(page)).toEqual([52, 52, 796, 0]);
      expect(await page.getByRole('button', { name: 'Expand sidebar' }).isVisible()).toBe(true);
      await page.setViewportSize({ width: 850, height: 800 });
      await expect.poll(() => columns(page)).toEqual([0, 256, 594, 0]);
      const last = (await saves(page)).at(-1)!;
      expect(last.settings).toMatchObject({ sidebarCollapsed: true, listCollapsed: true });
    });
  });

  it('scrolls the sidebar with the wheel to its foot past 25 tags, whose parts keep their heights', async () => {
    const tags = Array.from({ length: 25 }, (_, index) => `#${109 + index * 31}`).join(' ');
    const notes = Array.from({ length: 8 }, (_, index) => note(index + 1, { body: tags, folder: `Folder ${index}` }));
    notes.push(note(9, { deletedAt: 1_700_000_000_100 }));
    await withPage({ stored: notebook(notes), width: 1280, height: 950 }, async (page) => {
      await expect.poll(() => page.locator('.tag-nav button').count()).toBe(25);
      const sidebar = page.locator('.sidebar');
      expect(await sidebar.evaluate((element) => element.scrollHeight > element.clientHeight)).toBe(true);
      // Squeezed to fit, the labels and lists overlapped and the foot stayed out of reach.
      const labels = await page
        .locator('.sidebar .nav-group-label')
        .evaluateAll((all) => all.map((label) => label.getBoundingClientRect().height));
      expect(labels).toEqual([34, 34, 34]);

      const box = (await sidebar.boundingBox())!;
      await page.mouse.move(box.x + box.width / 2, box.y + 300);
      await page.mouse.wheel(0, 3_000);
      await expect
        .poll(() => sidebar.evaluate((element) => element.scrollTop + element.clientHeight >= element.scrollHeight - 1))
        .toBe(true);
      const bottom = box.y + box.height;
      for (const control of [
        page.locator('.sync-card'),
        page.locator('.bottom-nav > button').first(),
        page.locator('.bottom-nav .icon-button'),
      ]) {
        const place = (await control.boundingBox())!;
        expect(place.y + place.height).toBeLessThanOrEqual(bottom);
      }
      await page.locator('.bottom-nav > button', { hasText: 'Trash' }).click();
      await expect.poll(() => page.locator('.list-heading h1').textContent()).toBe('Trash');
      await page.locator('.bottom-nav').getByRole('button', { name: 'Settings' }).click();
      await expect.poll(() => page.getByRole('dialog').isVisible()).toBe(true);
    });
  });

  it('draws only the visible cards of 10,000 notes and reaches the last one', async () => {
    await withPage({ generate: 10_000, width: 1480, height: 900 }, async (page) => {
      await page.locator('.note-card').first().waitFor();
      // Rows are drawn from 900 px above the visible part of the list to 900 px below it.
      const drawnAt = (scrollTop: number) =>
        page.evaluate((top) => {
          const scroll = document.querySelector('.list-scroll') as HTMLElement;
          scroll.scrollTop = top;
          const rows = scroll.querySelectorAll('[data-list-id]');
          const rowHeight = (rows[0] as HTMLElement).getBoundingClientRect().height;
          const above = Math.min(900, scroll.scrollTop);
          return Math.abs(rows.length - (scroll.clientHeight + above + 900) / rowHeight) <= 3 && rows.length < 40;
        }, scrollTop);
      await expect.poll(() => drawnAt(0)).toBe(true);
      await expect.poll(() => drawnAt(500_000)).toBe(true);
      expect(await page.locator('.count-badge').textContent()).toBe('10000');

      await page.locator('.list-scroll').evaluate((element) => {
        element.scrollTop = element.scrollHeight;
      });
      await expect
        .poll(() =>
          page.evaluate(() => {
            const scroll = document.querySelector('.list-scroll') as HTMLElement;
            scroll.scrollTop = scroll.scrollHeight;
            const rows = scroll.querySelectorAll('[data-list-id]');
            const last = rows[rows.length - 1] as HTMLElement;
            const gap = scroll.getBoundingClientRect().bottom - last.getBoundingClientRect().bottom;
            return { title: last.querySelector('h2')?.textContent, noGap: Math.abs(gap) < 2, drawn: rows.length < 40 };
          }),
        )
        .toEqual({ title: 'Note 0', noGap: true, drawn: true });

      // A full notebook refuses another note instead of making every later save fail.
      const before = (await saves(page)).length;
      await page.keyboard.press('Control+n');
      await expect
        .poll(() => page.locator('.toast').textContent())
        .toBe('This notebook already holds 10,000 notes, the most it can keep, so no note was added.');
      const after = await saves(page);
      expect(after.length).toBe(before);
      expect(after.at(-1)?.notes.length).toBe(10_000);
    });
  });

  it("draws the inspector's cards of a note linking to 500 notes near the screen, and reaches the last one", async () => {
    const body = Array.from({ length: 500 }, (_, index) => `- [[Target ${index}]]`).join('\n');
    await withPage({ stored: notebook([note(1, { body })]), width: 1480, height: 900 }, async (page) => {
      await expect.poll(() => page.locator('.inspector .inspector-label .count').first().textContent()).toBe('500');
      const cards = page.locator('.inspector .connection-card');
      expect(await cards.count()).toBeLessThan(60);
      await expect
        .poll(() =>
          page.evaluate(() => {
            const scroll = document.querySelector('.inspector-content') as HTMLElement;
            scroll.scrollTop = scroll.scrollHeight;
            const drawn = scroll.querySelectorAll('.connection-card');
            return { last: drawn[drawn.length - 1]?.textContent, few: drawn.length < 60 };
          }),
        )
        .toEqual({ last: 'Target 499', few: true });
    });
  });
});

describe('source editor', () => {
  async function pasteInto(page: Page, text: string) {
    await page.locator('.cm-content').evaluate((element, value) => {
      const data = new DataTransfer();
      data.setData('text/plain', value);
      element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    }, text);
  }

  it.each([
    ['one-byte characters', 'a'.repeat(499_990), 'b'.repeat(11), 'c'.repeat(10)],
    ['two-byte characters', 'é'.repeat(249_999), 'éé', 'é'],
  ])('refuses a paste past 500,000 UTF-8 bytes (%s)', async (_, body, tooLong, fits) => {
    const stored = notebook([note(1, { body })], { view: 'write', openIn: 'write' });
    await withPage({ stored }, async (page) => {
      await page.locator('.cm-content').click();
      await page.keyboard.press('Control+End');
      await expect.poll(async () => (await saves(page)).length).toBe(1);
      await pasteInto(page, tooLong);
      await pasteInto(page, fits);
      await expect.poll(async () => (await saves(page)).length).toBe(2);
      const saved = (await saves(page))[1].notes[0].body;
      expect(new TextEncoder().encode(saved).length).toBe(500_000);
      expect(saved).toBe(body + fits);
    });
  });

  it('writes a picked wiki-link suggestion once, over the brackets the editor closed by itself', async () => {
    const stored = notebook([note(1, { body: '' }), note(2, { title: 'Idea garden' })], { view: 'write', openIn: 'write' });
    await withPage({ stored }, async (page) => {
      await page.locator('.cm-content').click();
      await page.keyboard.type('See [[Idea gar');
      await expect.poll(() => page.locator('.cm-content').textContent()).toBe('See [[Idea gar]]');
      // Picked with the pointer: the list takes keys only after it has been open a moment.
      await page.locator('.cm-tooltip-autocomplete li', { hasText: 'Idea garden' }).click();
      await page.keyboard.type(' next');
      await expect.poll(async () => (await saves(page)).at(-1)?.notes[0].body).toBe('See [[Idea garden]] next');
    });
  });
});

describe('source editor highlighting', () => {
  const body = [
    '# Heading with *emphasis*',
    'Some **strong**, ~~struck~~, `inline code`, [a link](https://example.com/page "Its title") and <https://auto.example>.',
    'An escape \\* and an entity &amp; and a hard break  ',
    '> A quote',
    '- item',
    '1. first',
    '---',
    '```typescript',
    'const answer = 42;',
    '```',
    '<div class="box" data-x=\'1\'>HTML</div>',
    '<!-- a comment -->',
    '[label]: https://reference.example "Reference"',
  ].join('\n');

  // Every coloured stretch of text in the editor against the page, by WCAG's contrast ratio.
  const contrasts = (page: Page) =>
    page.evaluate(() => {
      const rgb = (text: string) => {
        const probe = document.createElement('span');
        probe.style.color = text;
        document.body.append(probe);
        const parts = getComputedStyle(probe)
          .color.match(/[\d.]+/g)!
          .map(Number);
        probe.remove();
        return parts;
      };
      const luminance = ([r, g, b]: number[]) => {
        const linear = (c: number) => (c / 255 <= 0.04045 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
      };
      const page = rgb(getComputedStyle(document.documentElement).getPropertyValue('--bg'));
      const seen = new Map<string, { text: string; ratio: number }>();
      for (const element of document.querySelectorAll<HTMLElement>('.cm-content .cm-line, .cm-content .cm-line span')) {
        const [r, g, b, alpha = 1] = getComputedStyle(element)
          .color.match(/[\d.]+/g)!
          .map(Number);
        const ink = [r, g, b].map((c, i) => c * alpha + page[i] * (1 - alpha));
        const [light, dark] = [luminance(ink), luminance(page)].sort((x, y) => y - x);
        const key = `${element.className} ${getComputedStyle(element).color}`;
        if (!seen.has(key))
          seen.set(key, { text: element.textContent!.slice(0, 20), ratio: Math.round(((light + 0.05) / (dark + 0.05)) * 100) / 100 });
      }
      return [...seen.values()];
    });

  it.each(['dark', 'light'])('draws every token at a contrast of 4.5:1 or more in the %s theme', async (theme) => {
    await withPage({ stored: notebook([note(1, { body })], { view: 'write', theme }) }, async (page) => {
      await expect.poll(() => page.locator('.cm-content span', { hasText: 'https://example.com/page' }).count()).toBe(1);
      const tokens = await contrasts(page);
      // Highlighted: the URL and the code block's language in the accent colour.
      expect(new Set(tokens.map((token) => token.ratio)).size).toBeGreaterThan(3);
      const accentOf = (text: string) =>
        page
          .locator('.cm-content span', { hasText: text })
          .last()
          .evaluate((element) => {
            const probe = document.createElement('span');
            probe.style.color = 'var(--accent)';
            document.body.append(probe);
            const accent = getComputedStyle(probe).color;
            probe.remove();
            return getComputedStyle(element).color === accent;
          });
      expect([await accentOf('https://example.com/page'), await accentOf('typescript')]).toEqual([true, true]);
      expect(tokens.filter((token) => token.ratio < 4.5)).toEqual([]);
    });
  });
});

describe('note title', () => {
  it.each([
    ['write', '.cm-content'],
    ['visual', '.wordgard-host [contenteditable]'],
    ['read', null],
  ] as const)('Enter ends the title in %s mode and moves to the start of the body', async (view, body) => {
    const stored = notebook([note(1, { title: '', body: 'Old text' })], { view, openIn: view });
    await withPage({ stored }, async (page) => {
      if (body) await page.locator(body).waitFor();
      else await page.locator('.document-content .prose').waitFor();
      const title = page.getByRole('textbox', { name: 'Note title' });
      await title.click();
      await page.keyboard.type('Trip planning');
      await page.keyboard.press('Enter');
      await page.keyboard.type('Lisbon ');
      await expect.poll(() => page.evaluate(() => window.__fake.saves.at(-1)?.notes[0]?.title)).toBe('Trip planning');
      if (body) await expect.poll(() => page.evaluate(() => window.__fake.saves.at(-1)?.notes[0]?.body)).toMatch(/^Lisbon Old text/);
      else expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).not.toBe('Note title');
      expect(await title.inputValue()).toBe('Trip planning');
    });
  });
});

describe('rendering', () => {
  it('a keystroke in the editor renders again the note pane, the status bar and the edited card only', async () => {
    // The edited note is already the newest, so the keystroke does not reorder the list.
    const stored = notebook([note(2, { body: 'first words' }), note(1, { body: 'other' })], { view: 'write' });
    await withPage({ stored, countRenders: true }, async (page) => {
      await page.locator('.cm-content').click();
      await page.keyboard.press('Control+End');
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      await page.evaluate(() => {
        window.__vellumryRenders = {};
      });
      await page.keyboard.type('!');
      await expect.poll(() => page.locator('.note-card.active p').textContent()).toBe('first words!');
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      const counts = await page.evaluate(() => window.__vellumryRenders ?? {});
      expect(Object.keys(counts).sort()).toEqual(['MainArea', 'StatusBar']);
    });
  });
});

describe('note list', () => {
  it('shows the whole of a title it cuts short on hover', async () => {
    const title = 'A title long enough to be cut short in the note list, with more words still to come at its end';
    await withPage({ stored: notebook([note(1, { title: '' }), note(2, { title })]), width: 1280, height: 900 }, async (page) => {
      const heading = page.locator('.note-card h2').first();
      await heading.waitFor();
      // The text is wider than its box, which ends it with an ellipsis.
      const cut = await heading.evaluate((element) => {
        const range = document.createRange();
        range.selectNodeContents(element);
        return range.getBoundingClientRect().width > element.clientWidth + 50 && getComputedStyle(element).textOverflow === 'ellipsis';
      });
      expect(cut).toBe(true);
      expect(await page.locator('.note-card h2').evaluateAll((all) => all.map((element) => element.getAttribute('title')))).toEqual([
        title,
        'Untitled',
      ]);
    });
  });

  it('shows on the card what was typed into a new note, character after character', async () => {
    await withPage({ stored: null }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      await page.keyboard.press('Control+n');
      await page.locator('.cm-content').waitFor();
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Note title');
      await page.keyboard.type('Lorem', { delay: 60 });
      await page.keyboard.press('Enter');
      await page.keyboard.type('L');
      await expect.poll(() => page.locator('.note-card.active p').textContent()).toBe('L');
      // WebKit draws a clamped excerpt whose text grows at its first width ("L"): the card
      // shows each new excerpt in an element of its own.
      const first = await page.locator('.note-card.active p').elementHandle();
      const sentence = 'Lorem ipsum dolor sit amet.';
      await page.keyboard.type(sentence.slice(1), { delay: 30 });
      await expect.poll(() => page.evaluate(() => window.__fake.saves.at(-1)?.notes.at(-1)?.body)).toBe(sentence);
      await expect.poll(() => page.locator('.note-card.active p').textContent()).toBe(sentence);
      expect(await first!.evaluate((element) => element.isConnected)).toBe(false);
      expect(await page.locator('.note-card.active h2').textContent()).toBe('Lorem');
    });
  });
});

describe('opening a note', () => {
  const paragraphs = (count: number) =>
    Array.from({ length: count }, (_, i) => `Paragraph ${i} of a note long enough to scroll down.`).join('\n\n');
  it.each([
    ['read', '.document-content .prose'],
    ['write', '.cm-content'],
    ['visual', '[aria-label="Visual note content"]'],
  ] as const)('in %s mode opens every note at its top, whatever the last one was scrolled to', async (view, body) => {
    const stored = notebook(
      [
        note(1, { title: 'Long', body: paragraphs(200) }),
        note(2, { title: 'Also long', body: paragraphs(200) }),
        // Taller than the pane, and shorter than where the pane was scrolled to.
        note(3, { title: 'Shorter', body: paragraphs(40) }),
      ],
      {
        view,
        openIn: view,
      },
    );
    await withPage({ stored }, async (page) => {
      const scroller = page.locator('.document-scroll');
      await page.locator(body).waitFor();
      const scrollDown = () =>
        scroller.evaluate((element) => {
          element.scrollTo(0, element.scrollHeight);
          return element.scrollTop;
        });
      await expect.poll(scrollDown).toBeGreaterThan(1_000);
      for (const title of ['Also long', 'Shorter']) {
        await page.locator('.note-card h2', { hasText: new RegExp(`^${title}$`) }).click();
        await expect.poll(() => page.locator('.document-title').inputValue()).toBe(title);
        await page.locator(body).waitFor();
        expect(await scroller.evaluate((element) => element.scrollTop)).toBe(0);
        const titleBox = await page.locator('.document-title').boundingBox();
        const paneBox = await scroller.boundingBox();
        expect(titleBox!.y).toBeGreaterThanOrEqual(paneBox!.y);
        await scrollDown();
      }
    });
  });
});

describe('find and replace', () => {
  it('Ctrl+H on a note in Read mode opens Write mode with the find bar on top and the focus in its find field', async () => {
    const stored = notebook([note(1, { body: 'alpha beta alpha' })], { view: 'read' });
    await withPage({ stored }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      await page.keyboard.press('Control+h');
      const bar = page.locator('.cm-panels-top .find-bar[role="search"]');
      await bar.waitFor();
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('search');
      expect((await saves(page)).at(-1)?.settings.view).toBe('write');
      await page.keyboard.type('alpha');
      await expect.poll(() => bar.locator('.find-count').textContent()).toBe('2 matches');
      await page.keyboard.press('Enter');
      await expect.poll(() => bar.locator('.find-count').textContent()).toBe('1 of 2');
      await bar.getByRole('textbox', { name: 'Replace with' }).fill('gamma');
      await bar.getByRole('button', { name: 'Replace all' }).click();
      await expect.poll(async () => (await saves(page)).at(-1)?.notes[0].body).toBe('gamma beta gamma');
      await expect.poll(() => bar.locator('.find-count').textContent()).toBe('No matches');
      await page.keyboard.press('Escape');
      await expect.poll(() => bar.count()).toBe(0);
    });
  });

  it("the find bar's Replace… carries its query into Write mode and puts the focus in the replace field", async () => {
    const stored = notebook([note(1, { body: 'alpha beta' })], { view: 'read' });
    await withPage({ stored }, async (page) => {
      await page.locator('.document-content .prose').waitFor();
      await page.keyboard.press('Control+f');
      await page.getByRole('textbox', { name: 'Find in note' }).fill('beta');
      await page.getByRole('button', { name: 'Replace…' }).click();
      const bar = page.locator('.cm-panels-top .find-bar[role="search"]');
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('name'))).toBe('replace');
      expect(await bar.getByRole('textbox', { name: 'Find in note' }).inputValue()).toBe('beta');
    });
  });
});

describe('auto-lock', () => {
  it('locks an encrypted notebook after five idle minutes, and input keeps it open', async () => {
    const security = { enabled: true, locked: false, cleanupPending: false, archivedFiles: 0 };
    await withPage({ stored: notebook([note(1)]), security, clock: true }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      await page.clock.runFor(200_000);
      await page.keyboard.press('Shift');
      await page.clock.runFor(285_000);
      expect(await callNames(page)).not.toContain('vault_lock');
      await page.clock.runFor(30_000);
      await expect.poll(() => callNames(page)).toContain('vault_lock');
      const names = await callNames(page);
      expect(names.lastIndexOf('vault_save')).toBeLessThan(names.indexOf('vault_lock'));
      await expect.poll(() => page.title()).toBe('Vellumry — Locked');
      await page.locator('.note-card').waitFor({ state: 'detached' });
    });
  });
});

describe('session lock', () => {
  it("saves the change on screen and the sticky window's last edit, then locks, when the session asks", async () => {
    const security = { enabled: true, locked: false, cleanupPending: false, archivedFiles: 0 };
    const flushEdit = { id: note(1).id, body: 'Typed in the sticky window', seq: 1 };
    await withPage({ stored: notebook([note(1)]), security, stickies: { flushEdit } }, async (page) => {
      await expect.poll(() => statusText(page)).toBe('Saved on this device');
      await page.evaluate(() => window.__fake.holdSaves(true));
      await page.locator('.document-title').fill('Typed before the session locked');
      await page.evaluate(() => window.__fake.emit('vault:lock-request'));
      await expect.poll(() => page.locator('.lock-transition').textContent()).toContain('Saving and locking');
      expect(await callNames(page)).not.toContain('vault_lock');
      await page.evaluate(() => window.__fake.holdSaves(false));
      await expect.poll(() => callNames(page)).toContain('vault_lock');
      const names = await callNames(page);
      expect(names.lastIndexOf('vault_save')).toBeLessThan(names.indexOf('vault_lock'));
      expect(names.indexOf('sticky_flush')).toBeLessThan(names.lastIndexOf('vault_save'));
      const saved = (await saves(page)).at(-1)?.notes[0];
      expect([saved?.title, saved?.body]).toEqual(['Typed before the session locked', 'Typed in the sticky window']);
    });
  });
});

describe('title bar', () => {
  it('leaves the focus and the caret in the editor when pressed, on the bar or on a button', async () => {
    const stored = notebook([note(1, { body: 'abc' })], { view: 'write', openIn: 'write' });
    await withPage({ stored }, async (page) => {
      await page.locator('.cm-content').click();
      await page.keyboard.press('Control+End');
      for (const pressed of ['.window-title', '[data-action="maximize"]', '[data-action="minimize"]']) {
        const box = (await page.locator(pressed).boundingBox())!;
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        // A space and an Enter are what a focused button would take for itself.
        await page.keyboard.type('x y');
        await page.keyboard.press('Enter');
      }
      await expect.poll(async () => (await saves(page)).at(-1)?.notes[0].body).toBe('abcx y\nx y\nx y\n');
      expect(await page.evaluate(() => document.activeElement?.classList.contains('cm-content'))).toBe(true);
    });
  });

  it('keeps its buttons working under a modal dialog and ignores the rest of the bar', async () => {
    await withPage({ stored: notebook([note(1)]) }, async (page) => {
      await page.locator('.note-card.active').waitFor();
      await page.evaluate(() => {
        const dialog = document.createElement('dialog');
        dialog.textContent = 'A modal dialog';
        dialog.addEventListener('click', () => document.body.setAttribute('data-dialog-clicks', 'yes'));
        document.body.append(dialog);
        dialog.showModal();
      });
      const clickCentre = async (selector: string) => {
        const box = (await page.locator(selector).boundingBox())!;
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
      };
      const windowCalls = async () => (await callNames(page)).filter((name) => name.startsWith('window_'));
      const before = await windowCalls();

      await clickCentre('.window-title');
      await clickCentre('[data-action="minimize"]');
      await clickCentre('[data-action="maximize"]');
      await clickCentre('[data-action="close"]');
      await expect
        .poll(async () => (await windowCalls()).slice(before.length))
        .toEqual(['window_minimize', 'window_toggle_maximize', 'window_close']);
      expect(await page.evaluate(() => document.body.getAttribute('data-dialog-clicks'))).toBeNull();

      await page.evaluate(() => window.__fake.emit('window:maximized', true));
      await expect.poll(() => page.locator('[data-action="maximize"]').getAttribute('aria-label')).toBe('Restore');
    });
  });
});
