import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { startSession, type Session } from './harness';
import { lastSavedBody, note, notebook, withPage } from './fixtures';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const prose = (page: Page) => page.locator('.document-content .prose');

/**
 * Whether the card shown sits against its anchor in window coordinates, whole inside the
 * window and painted there: a card inside a stretch that contains its layout would be placed
 * against the stretch and cut off by it.
 */
const cardSitsBy = (anchor: ReturnType<Page['locator']>) =>
  anchor.evaluate((button) => {
    const card = document.querySelector('.hover-card')!;
    const box = card.getBoundingClientRect();
    const by = button.parentElement!.getBoundingClientRect();
    const against = Math.abs(box.top - (by.bottom + 6)) < 1 || Math.abs(box.bottom - (by.top - 6)) < 1;
    const inside = box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
    // Nothing between the card and the window clips or places it.
    let clipped = false;
    for (let parent = card.parentElement; parent; parent = parent.parentElement) {
      const style = getComputedStyle(parent);
      if (/layout|paint|strict|content/.test(style.contain) || style.contentVisibility === 'auto') clipped = true;
    }
    return { against, inside, clipped };
  });

const BODY = [
  '> [!tip] Remember\n> keep going',
  '> [!important]',
  '> [!custom-kind]',
  '> [!faq]- Why?\n>\n> Because.',
  '> [!faq]+ Open one',
  '> \\[!tip] escaped',
  '> [!note] Title line\n> second line',
  '# Hello *world*',
  '# Über Café',
  '#### Deep',
  '#first and #second but a#no and **b**#nob',
  '[[Plan|the plan]] `[[Plan]]`',
  '![chart](c.png) ![](d.png)',
  '[bad](data:text/html,x) [js](javascript:alert(1)) [web](https://example.org)',
  '<b>bold</b>',
].join('\n\n');

describe('read view', () => {
  it('renders callouts, headings, tags, wiki links, images, links and literal HTML', async () => {
    await withPage(session, { stored: notebook([note(1, { body: BODY })]) }, async (page) => {
      await expect.poll(() => prose(page).locator('aside').count()).toBe(4);
      const dom = await prose(page).evaluate((root) => {
        const text = (selector: string) => Array.from(root.querySelectorAll(selector), (node) => node.textContent);
        const callout = (element: Element) => ({
          tag: element.tagName.toLowerCase(),
          classes: element.className,
          type: element.getAttribute('data-callout'),
          title: element.querySelector('.callout-title-text')?.textContent,
          icon: element.querySelector('.callout-heading svg')?.getAttribute('class'),
          body: element.querySelector('.callout-body')?.textContent?.trim() ?? '',
          open: element instanceof HTMLDetailsElement ? element.open : null,
        });
        return {
          callouts: Array.from(root.querySelectorAll('.callout'), callout),
          quotes: text('blockquote'),
          headings: Array.from(root.querySelectorAll('h1, h4'), (h) => [h.tagName, h.id]),
          tags: text('.tag-link'),
          wiki: Array.from(root.querySelectorAll('.wiki-link'), (b) => [b.textContent, b.className]),
          code: text('code'),
          links: Array.from(root.querySelectorAll('a'), (a) => [a.textContent, a.getAttribute('href'), a.target]),
          bold: root.querySelectorAll('b').length,
          text: root.textContent,
        };
      });
      expect(dom.callouts).toEqual([
        {
          tag: 'aside',
          classes: 'callout callout-tip',
          type: 'tip',
          title: 'Remember',
          icon: expect.stringContaining('lucide-zap'),
          body: 'keep going',
          open: null,
        },
        {
          tag: 'aside',
          classes: 'callout callout-tip',
          type: 'important',
          title: 'Important',
          icon: expect.stringContaining('lucide-zap'),
          body: '',
          open: null,
        },
        {
          tag: 'aside',
          classes: 'callout callout-note',
          type: 'custom-kind',
          title: 'Custom-kind',
          icon: expect.stringContaining('lucide-file-text'),
          body: '',
          open: null,
        },
        {
          tag: 'details',
          classes: 'callout callout-question',
          type: 'faq',
          title: 'Why?',
          icon: expect.stringContaining('lucide'),
          body: 'Because.',
          open: false,
        },
        {
          tag: 'details',
          classes: 'callout callout-question',
          type: 'faq',
          title: 'Open one',
          icon: expect.stringContaining('lucide'),
          body: '',
          open: true,
        },
        {
          tag: 'aside',
          classes: 'callout callout-note',
          type: 'note',
          title: 'Title line',
          icon: expect.stringContaining('lucide-file-text'),
          body: 'second line',
          open: null,
        },
      ]);
      expect(dom.quotes).toEqual(['\n[!tip] escaped\n']);
      expect(dom.headings).toEqual([
        ['H1', 'hello-world'],
        ['H1', 'über-café'],
        ['H4', ''],
      ]);
      expect(dom.tags).toEqual(['#first', '#second']);
      expect(dom.wiki).toEqual([['the plan', 'wiki-link missing']]);
      expect(dom.code).toEqual(['[[Plan]]']);
      expect(dom.links).toEqual([
        ['chart', 'c.png', '_blank'],
        ['Image attachment', 'd.png', '_blank'],
        ['bad', '', '_blank'],
        ['js', '', '_blank'],
        ['web', 'https://example.org', '_blank'],
      ]);
      expect(dom.bold).toBe(0);
      expect(dom.text).toContain('<b>bold</b>');

      // A missing note's link asks the workspace to create it.
      await prose(page).locator('.wiki-link').click();
      await expect.poll(() => page.locator('.document-title').inputValue()).toBe('Plan');
    });
  });

  it.each([
    { body: 'Intro\n\n- [ ] Call **Ana**\n- [x] done', label: 'Done: Call Ana', saved: 'Intro\n\n- [x] Call **Ana**\n- [x] done' },
    { body: '\uFEFF- [ ] a\n\n> [!tip] Marked', label: 'Done: a', saved: '\uFEFF- [x] a\n\n> [!tip] Marked' },
  ])('ticking a task saves the flipped mark and nothing else, also behind a byte-order mark: $label', async ({ body, label, saved }) => {
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      const box = page.getByRole('checkbox', { name: label });
      await expect.poll(() => box.isEnabled()).toBe(true);
      const savesBefore = await page.evaluate(() => window.__fake.saves.length);
      await box.click();
      await expect.poll(() => lastSavedBody(page)).toBe(saved);
      expect(await page.evaluate(() => window.__fake.saves.length)).toBe(savesBefore + 1);
      if (body.startsWith('\uFEFF')) expect(await prose(page).locator('aside.callout-tip').count()).toBe(1);
    });
  });

  it('shows a long note in stretches that space, tick and keep their place as the whole note does', async () => {
    // Stretches end only before a heading here: between a list and a heading, margins collapse to the heading's.
    const sections = Array.from({ length: 600 }, (_, i) => `## Part ${i}\n\n- [ ] task ${i}`);
    const body = `${sections.join('\n\n')}\n`;
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      await prose(page).locator('#part-0').waitFor();
      await page.locator('.prose[data-shown="all"]').waitFor();
      expect(await prose(page).locator('h2').count()).toBe(600);
      const stretches = prose(page).locator('.read-stretch');
      expect(await stretches.count()).toBeGreaterThan(2);

      for (let index = 1; index < (await stretches.count()); index += 1) {
        // Each boundary on screen, where the browser lays the stretches out.
        await stretches.nth(index).evaluate((stretch) => stretch.scrollIntoView({ block: 'center' }));
        const gap = await stretches.nth(index).evaluate((stretch) => {
          const before = stretch.previousElementSibling!.lastElementChild!;
          const after = stretch.firstElementChild!;
          const natural = Math.max(parseFloat(getComputedStyle(before).marginBottom), parseFloat(getComputedStyle(after).marginTop));
          return { natural, shown: Math.round(after.getBoundingClientRect().top - before.getBoundingClientRect().bottom) };
        });
        expect(gap.shown).toBe(gap.natural);
      }

      await page.getByRole('checkbox', { name: 'Done: task 599' }).click();
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('- [ ] task 599', '- [x] task 599'));
      await expect.poll(() => page.getByRole('checkbox', { name: 'Done: task 599' }).isChecked()).toBe(true);
      // The ticked note is shown as far as before, not from its first stretch again.
      expect(await prose(page).locator('h2').count()).toBe(600);
    });
  });

  it('shows a list of a thousand items as one list, every item in order, its links and task boxes served', async () => {
    // No blank line in the list: one stretch, written by the reader and added in pieces.
    const items = Array.from({ length: 1000 }, (_, i) => `item ${i} [[${i % 2 ? 'Second' : 'Nowhere'}]]`);
    const body = `Intro\n\n${items.map((item) => `- [ ] ${item}`).join('\n')}\n`;
    await withPage(session, { stored: notebook([note(1, { body }), note(2, { title: 'Second' })]) }, async (page) => {
      await page.locator('.prose[data-shown="all"]').waitFor();
      expect(await prose(page).locator('ul').count()).toBe(1);
      const shown = await prose(page)
        .locator('ul > li')
        .evaluateAll((lis) => lis.map((li) => li.textContent!.trim()));
      expect(shown).toEqual(items.map((item) => item.replace(/\[\[(\w+)\]\]/, '$1')));
      expect(
        await prose(page)
          .locator('.wiki-link')
          .evaluateAll((links) => links.slice(-2).map((link) => link.className)),
      ).toEqual(['wiki-link missing', 'wiki-link']);
      await prose(page).getByRole('checkbox').last().click();
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('- [ ] item 999', '- [x] item 999'));
    });
  });

  it('serves links, cards, task boxes and find in a stretch far down a long note as near its top', async () => {
    const filler = (from: number, count: number) =>
      Array.from({ length: count }, (_, i) => `Paragraph ${from + i} ${'filler '.repeat(40)}`).join('\n\n');
    const far = [
      '## Far',
      'See [[Second]] and [[Nowhere]] with #far-tag and [web](https://example.org/far).',
      '- [ ] far task',
      '> [!tip] Far hint\n> needle far away',
    ].join('\n\n');
    const body = `${filler(0, 100)}\n\n${far}\n\n${filler(100, 100)}\n`;
    await withPage(session, { stored: notebook([note(1, { body }), note(2, { title: 'Second' })]) }, async (page) => {
      await page.locator('.prose[data-shown="all"]').waitFor();
      const stretch = prose(page).locator('.read-stretch', { has: page.locator('#far') });
      // Written by the reader, not built by the renderers: the case this test is about.
      expect(await stretch.locator('[data-note]').count()).toBe(2);
      expect(await stretch.locator('.wiki-link').evaluateAll((links) => links.map((link) => link.className))).toEqual([
        'wiki-link',
        'wiki-link missing',
      ]);

      await page.keyboard.press('Control+f');
      await page.getByRole('textbox', { name: 'Find in note' }).fill('needle far');
      await expect.poll(() => page.locator('.find-count').textContent()).toBe('1 of 1');
      await page.keyboard.press('Escape');

      const second = stretch.locator('.wiki-link', { hasText: 'Second' });
      await second.hover();
      const card = page.locator('.hover-card');
      await expect.poll(() => card.locator('strong').textContent()).toBe('Second');
      expect(await second.getAttribute('aria-describedby')).toBe(await card.getAttribute('id'));
      expect(await cardSitsBy(second)).toEqual({ against: true, inside: true, clipped: false });
      await stretch.locator('p', { hasText: 'needle far away' }).hover();
      await expect.poll(() => card.count()).toBe(0);

      await page.getByRole('checkbox', { name: 'Done: far task' }).click();
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('- [ ] far task', '- [x] far task'));
      await expect.poll(() => page.getByRole('checkbox', { name: 'Done: far task' }).isChecked()).toBe(true);

      await page.context().route('https://example.org/**', (route) => route.fulfill({ body: 'web page' }));
      const popup = page.waitForEvent('popup');
      await prose(page).locator('a', { hasText: 'web' }).click();
      expect((await popup).url()).toBe('https://example.org/far');
      await (await popup).close();

      await prose(page).locator('.tag-link', { hasText: '#far-tag' }).click();
      await expect.poll(() => page.locator('.note-card').count()).toBe(1);
      await prose(page).locator('.wiki-link', { hasText: 'Second' }).click();
      await expect.poll(() => page.locator('.document-title').inputValue()).toBe('Second');
    });
  });

  it('shows the start of a note as written while a first stretch too long for the page is read', async () => {
    const rows = Array.from({ length: 3_000 }, (_, i) => `| row ${i} | x |`).join('\n');
    const body = `| a | b |\n| - | - |\n${rows}\n`;
    // The worker's script is held back until the preview is seen: until then nothing is read.
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const worker = /read\.worker-[\w-]+\.js$/;
    let asked = 0;
    await session.context.route(worker, async (route) => {
      asked += 1;
      await held;
      await route.continue();
    });
    try {
      await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
        await expect.poll(() => prose(page).locator('.read-preview pre').textContent()).toContain('| row 0 | x |');
        expect(await prose(page).getAttribute('data-shown')).toBe('part');
        expect(await prose(page).locator('table').count()).toBe(0);
        release();
        await expect.poll(() => prose(page).locator('table tr').count()).toBe(3_001);
        expect(await prose(page).locator('.read-preview').count()).toBe(0);
        // The table came from the held worker, not from a reading that went round it.
        expect(asked).toBeGreaterThan(0);
      });
    } finally {
      release();
      await session.context.unroute(worker);
    }
  });

  it('scrolls from the outline to a heading of a long note that is not shown yet', async () => {
    const sections = Array.from({ length: 400 }, (_, i) => `## Part ${i}\n\nA line about part ${i}.`);
    await withPage(session, { stored: notebook([note(1, { body: sections.join('\n\n') })], { view: 'write' }) }, async (page) => {
      await page.getByRole('button', { name: 'Outline' }).click();
      // From Write, the read view opens with the note's first stretch only.
      await page.locator('.outline-link', { hasText: 'Part 399' }).click();
      const last = prose(page).locator('#part-399');
      await last.waitFor();
      await expect
        .poll(() =>
          last.evaluate((heading) => {
            const box = heading.getBoundingClientRect();
            const screen = heading.closest('.document-scroll')!.getBoundingClientRect();
            return box.top >= screen.top && box.bottom <= screen.bottom;
          }),
        )
        .toBe(true);
    });
  });

  // The second also far down a long note, in a stretch the reader wrote.
  const far = `${Array.from({ length: 100 }, (_, i) => `Paragraph ${i} ${'filler '.repeat(40)}`).join('\n\n')}\n\n- [ ] b\n`;
  it.each([
    ['- [ ] a', 'Done: a'],
    [far, 'Done: b'],
  ])('disables task boxes of a note in the trash (%#)', async (body, task) => {
    const trashed = note(2, { body, deletedAt: 1_700_000_000_500 });
    await withPage(session, { stored: notebook([note(1), trashed]) }, async (page) => {
      await page.locator('.bottom-nav button', { hasText: 'Trash' }).click();
      await expect.poll(() => page.getByRole('checkbox', { name: task }).isDisabled()).toBe(true);
    });
  });

  it('hides the marker of task items only, so a mixed list keeps its bullets', async () => {
    const body = '- plain\n- [ ] task\n- [x] done\n- also plain\n\n1. first\n2. [ ] numbered task';
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      await expect.poll(() => prose(page).locator('li').count()).toBe(6);
      const markers = await prose(page).evaluate((root) =>
        Array.from(root.querySelectorAll('li'), (li) => [li.textContent?.trim(), getComputedStyle(li).listStyleType]),
      );
      expect(markers).toEqual([
        ['plain', 'disc'],
        ['task', 'none'],
        ['done', 'none'],
        ['also plain', 'disc'],
        ['first', 'decimal'],
        ['numbered task', 'none'],
      ]);
    });
  });

  it('renders malformed internal addresses as missing notes without failing', async () => {
    const stored = notebook([note(1, { body: '[x](quorvale-note:%E0%A4%A) and [[\uD800]] end' })]);
    await withPage(session, { storedJson: JSON.stringify(stored) }, async (page) => {
      await expect.poll(() => prose(page).textContent()).toContain('end');
      expect(await prose(page).locator('.wiki-link.missing').count()).toBe(2);
    });
  });

  it('shows a card for a tag listing five titles and the count of the rest', async () => {
    const notes = Array.from({ length: 7 }, (_, index) => note(index + 1, { body: `#plan ${index}` }));
    await withPage(session, { stored: notebook(notes) }, async (page) => {
      await prose(page).locator('.tag-link').hover();
      const card = page.locator('.hover-card');
      await expect.poll(() => card.locator('.hover-card-item').count()).toBe(6);
      expect(await cardSitsBy(prose(page).locator('.tag-link'))).toEqual({ against: true, inside: true, clipped: false });
      expect(await card.locator('small').textContent()).toBe('7 notes with this tag');
      expect(await card.locator('.more').textContent()).toBe('and 2 more');
    });
  });

  it('shows a card only after the pointer rests 350 ms and hides it when the pointer leaves', async () => {
    await withPage(session, { stored: notebook([note(1, { body: '#plan and [[Note 1]]\n\nelsewhere' })]), clock: true }, async (page) => {
      const card = page.locator('.hover-card');
      const away = prose(page).locator('p').last();
      await prose(page).locator('.tag-link').waitFor();
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);

      for (const anchor of [prose(page).locator('.tag-link'), prose(page).locator('.wiki-link')]) {
        await anchor.hover();
        await page.clock.runFor(349);
        expect(await card.count()).toBe(0);
        await page.clock.runFor(1);
        await expect.poll(() => card.count()).toBe(1);
        const described = await anchor.getAttribute('aria-describedby');
        expect(await card.getAttribute('id')).toBe(described);

        await away.hover();
        await expect.poll(() => card.count()).toBe(0);
        expect(await anchor.getAttribute('aria-describedby')).toBeNull();
      }

      // Leaving before the delay cancels the card, and coming back starts the wait again.
      const tag = prose(page).locator('.tag-link');
      await tag.hover();
      await page.clock.runFor(300);
      await away.hover();
      await page.clock.runFor(1_000);
      expect(await card.count()).toBe(0);
      await tag.hover();
      await page.clock.runFor(300);
      expect(await card.count()).toBe(0);
      await page.clock.runFor(50);
      await expect.poll(() => card.count()).toBe(1);
    });
  });
});
