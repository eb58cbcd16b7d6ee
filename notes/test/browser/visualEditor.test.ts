import { readFileSync } from 'node:fs';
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

const visual = (bodies: string[], extra: Parameters<typeof note>[1][] = []) => ({
  stored: notebook(
    bodies.map((body, index) => note(index + 1, { body, ...extra[index] })),
    { view: 'visual' },
  ),
});
const editor = (page: Page) => page.locator('.wordgard-host .ProseMirror');
const saveCount = (page: Page) => page.evaluate(() => window.__fake.saves.length);

/** Puts the cursor at the end of the block of the editor that reads `text`. */
async function endOf(page: Page, selector: string, text: string) {
  await editor(page).locator(selector, { hasText: text }).first().click();
  await page.keyboard.press('End');
}

/** Selects `text` inside the editor with the document's own selection. */
async function select(page: Page, text: string) {
  await editor(page).evaluate((root, wanted) => {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.textContent!.indexOf(wanted);
      if (at < 0) continue;
      // The editor reads the DOM selection on selectionchange: its listener, added before
      // this one, has run when this one does.
      const seen = new Promise<void>((resolve) => document.addEventListener('selectionchange', () => resolve(), { once: true }));
      const range = document.createRange();
      range.setStart(node, at);
      range.setEnd(node, at + wanted.length);
      (root as HTMLElement).focus();
      getSelection()!.removeAllRanges();
      getSelection()!.addRange(range);
      return seen;
    }
    throw new Error(`no text ${wanted}`);
  }, text);
}

async function paste(page: Page, html: string, plain = 'x') {
  await editor(page).evaluate(
    (root, { html, plain }) => {
      const data = new DataTransfer();
      data.setData('text/html', html);
      data.setData('text/plain', plain);
      root.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    },
    { html, plain },
  );
}

describe('visual editor', () => {
  it('saves one edit as exactly one changed block and shows the hint only with preserved blocks', async () => {
    const body =
      '---\ntitle: x\n---\n\n# Title\n\nFirst   para.\n\n\n> [!tip] T\n> kept\n\n```mermaid\nflowchart LR\n  A --> B\n```\n\nLast *para*.  \n';
    await withPage(session, visual([body, 'Plain text only']), async (page) => {
      await expect.poll(() => editor(page).locator('.markdown-preserved').count()).toBe(3);
      await expect.poll(() => page.locator('.visual-hint').textContent()).toBe('Special Markdown blocks stay intact. Edit them in source.');
      await endOf(page, 'p', 'First');
      await page.keyboard.type('!');
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('First   para.\n\n\n', 'First   para.!\n\n'));
      await page.locator('.note-card', { hasText: 'Note 2' }).click();
      await expect.poll(() => editor(page).textContent()).toContain('Plain text only');
      await expect.poll(() => page.locator('.visual-hint').count()).toBe(0);
    });
  });

  it('accepts a change that keeps the Markdown at 500,000 bytes and refuses one byte more', async () => {
    const body = 'p1\n\n' + 'x'.repeat(499_996);
    await withPage(session, visual([body]), async (page) => {
      await select(page, '1');
      await page.keyboard.type('2');
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('p1', 'p2'));
      const saves = await saveCount(page);
      await page.keyboard.type('3');
      await expect
        .poll(() => page.locator('.visual-editor > .error-message').textContent())
        .toBe('This note is full. Split it into another note before adding more. Open source');
      await page.waitForTimeout(600);
      expect(await saveCount(page)).toBe(saves);
      expect(await lastSavedBody(page)).toBe(body.replace('p1', 'p2'));
      await expect.poll(() => editor(page).locator('p').first().textContent()).toBe('p2');
    });
  });

  it('shows the top of a long note at once and keeps what is typed while the rest is built', async () => {
    const blocks = Array.from({ length: 3_000 }, (_, i) =>
      i % 3 === 2 ? `- item ${i}\n- [ ] task ${i}` : `Paragraph ${i} with *some* **marks** and a [[Note ${i}]].`,
    );
    // Odd spacing far down, in what is read after the top shows, must come back as it was.
    blocks[1_500] = 'Odd   spacing.  \n\n';
    const body = `# Top\n\nFirst para.\n\n${blocks.join('\n\n')}\n\nLast para.\n`;
    await withPage(session, visual([body]), async (page) => {
      await editor(page).locator('p', { hasText: 'First para.' }).waitFor();
      // Typed in the same turn as the check, so the rest is certainly still unread.
      const busy = await editor(page).evaluate((root) => {
        const text = [...root.querySelectorAll('p')].find((p) => p.textContent === 'First para.')!.firstChild!;
        (root as HTMLElement).focus();
        getSelection()!.collapse(text, text.textContent!.length);
        const state = root.parentElement!.getAttribute('aria-busy');
        document.execCommand('insertText', false, '!');
        return state;
      });
      expect(busy).toBe('true');
      await expect.poll(() => page.locator('.wordgard-host').getAttribute('aria-busy')).toBeNull();
      await endOf(page, 'p', 'Last para.');
      await page.keyboard.type('?');
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('First para.', 'First para.!').replace('Last para.', 'Last para.?'));
      expect(await editor(page).locator('li[data-task=true]').count()).toBe(1_000);
      await page.keyboard.press('Control+z');
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('First para.', 'First para.!'));
    });
  });

  it('gives a long note of joined documents with link definitions the blocks of its parts', async () => {
    // Built as a note of pasted README files is: each ends with the definitions its links use.
    const readme = readFileSync(new URL('../../../README.md', import.meta.url), 'utf8');
    const part = (i: number) =>
      `${readme.trimEnd()}\n\nMore in the [guide of part ${i}][guide-${i}].\n\n[guide-${i}]: https://example.org/${i}\n`;
    const parts = Array.from({ length: 8 }, (_, i) => part(i));
    const body = parts.join('\n\n');
    expect(body.length).toBeGreaterThan(100_000);
    const blocksOf = async (page: Page) => {
      await expect.poll(() => page.locator('.wordgard-host').getAttribute('aria-busy')).toBeNull();
      return editor(page).evaluate((root) => ({
        blocks: root.childElementCount,
        preserved: root.querySelectorAll('.markdown-preserved').length,
        references: [...root.querySelectorAll('.markdown-token')].filter((token) => token.textContent!.startsWith('[guide of part')).length,
      }));
    };
    let one = { blocks: 0, preserved: 0, references: 0 };
    await withPage(session, visual([parts[0]]), async (page) => {
      one = await blocksOf(page);
    });
    expect(one.references).toBe(1);
    await withPage(session, visual([body]), async (page) => {
      expect(await blocksOf(page)).toEqual({ blocks: one.blocks * 8, preserved: one.preserved * 8, references: 8 });
      await endOf(page, 'p', 'More in the');
      await page.keyboard.type('!');
      await expect.poll(() => lastSavedBody(page)).toBe(body.replace('[guide-0].', '[guide-0].!'));
    });
  });

  it('links notes with the picker: "[[", Escape, a pick with and without alias', async () => {
    const notes = visual(['Write about big idea here', 'x', 'x', ''], [{}, { title: 'Plans' }, { title: 'A|B' }, { title: 'big idea' }]);
    await withPage(session, notes, async (page) => {
      await endOf(page, 'p', 'Write');
      await page.keyboard.type(' [[');
      const input = page.getByRole('combobox', { name: 'Note to link' });
      await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);
      await expect.poll(() => input.inputValue()).toBe('');
      await expect
        .poll(() => page.locator('.link-picker').getByRole('option').allTextContents())
        .toEqual(['Note 1Notes', 'PlansNotes', 'big ideaNotes']);
      await page.keyboard.press('Escape');
      await expect.poll(() => page.locator('.link-picker').count()).toBe(0);
      await expect.poll(() => editor(page).locator('p').first().textContent()).toBe('Write about big idea here ');

      await page.keyboard.type('[[');
      await expect.poll(() => input.evaluate((element) => element === document.activeElement)).toBe(true);
      await page.keyboard.type('pla');
      await expect
        .poll(() => page.locator('.link-picker').getByRole('option').allTextContents())
        .toEqual(['PlansNotes', 'plaNew note link']);
      await page.keyboard.press('Enter');
      // The cursor lands after the link.
      await page.keyboard.type('!');
      await expect.poll(() => lastSavedBody(page)).toBe('Write about big idea here [[Plans]]!');

      await select(page, 'big idea');
      await page.getByRole('button', { name: 'Link a note' }).click();
      await expect.poll(() => input.inputValue()).toBe('big idea');
      await page.keyboard.type('Plans');
      await page.keyboard.press('Enter');
      await expect.poll(() => lastSavedBody(page)).toBe('Write about [[Plans|big idea]] here [[Plans]]!');

      await select(page, 'here');
      await page.getByRole('button', { name: 'Link a note' }).click();
      await page.keyboard.type('A|B');
      await expect.poll(() => page.locator('.link-picker-empty').textContent()).toBe('Type a note title.');
      await page.keyboard.press('Escape');
      await expect.poll(() => editor(page).locator('.wiki-link').first().getAttribute('data-note')).toBe('Plans');
    });
  });

  it('keeps "[[" and "Link a note" literal inside code', async () => {
    await withPage(session, visual(['`code` after\n\n```\nblock\n```']), async (page) => {
      await endOf(page, 'pre', 'block');
      await page.keyboard.type(' [[x');
      await select(page, 'code');
      await page.getByRole('button', { name: 'Link a note' }).click();
      await page.waitForTimeout(100);
      await expect.poll(() => page.locator('.link-picker').count()).toBe(0);
      await expect.poll(() => lastSavedBody(page)).toBe('`code` after\n\n```\nblock [[x\n```');
    });
  });

  it('adds web links only with http, https or mailto addresses', async () => {
    await withPage(session, visual(['Mail me today']), async (page) => {
      await select(page, 'me');
      await page.getByRole('button', { name: 'Web link' }).click();
      const input = page.getByRole('textbox', { name: 'Web address' });
      for (const bad of ['ftp://x', 'https://a b']) {
        await input.fill(bad);
        await page.keyboard.press('Enter');
        await expect
          .poll(() => page.locator('.link-picker [role=alert]').textContent())
          .toBe('Enter a web address starting with https:// or mailto:');
      }
      await input.fill('mailto:a@b.c');
      await page.getByRole('button', { name: 'Add link' }).click();
      await expect.poll(() => lastSavedBody(page)).toBe('Mail [me](mailto:a@b.c) today');
    });
  });

  it('opens web links only on Ctrl-click and only http or https; Ctrl-click on a wiki link opens the note', async () => {
    const body = '[web](https://example.org) [mail](mailto:a@b.c) [[Second]]';
    await withPage(session, visual([body, 'second body'], [{}, { title: 'Second' }]), async (page) => {
      await page.evaluate(() => {
        const opened: unknown[][] = [];
        (window as unknown as { opened: unknown[][] }).opened = opened;
        window.open = (...args: unknown[]) => {
          opened.push(args);
          return null;
        };
      });
      const url = page.url();
      const link = (text: string) => editor(page).locator('a', { hasText: text });
      await link('web').click();
      await link('mail').click({ modifiers: ['Control'] });
      await link('web').click({ modifiers: ['Control'] });
      expect(page.url()).toBe(url);
      expect(await page.evaluate(() => (window as unknown as { opened: unknown[][] }).opened)).toEqual([
        ['https://example.org', '_blank', 'noopener,noreferrer'],
      ]);
      await editor(page)
        .locator('.wiki-link')
        .click({ modifiers: ['Control'] });
      await expect.poll(() => page.getByRole('textbox', { name: 'Note title' }).inputValue()).toBe('Second');
    });
  });

  it('ticks tasks with the box, Ctrl-Enter and the Checklist button', async () => {
    await withPage(session, visual(['- [ ] one\n- [x] two\n\nplain']), async (page) => {
      const box = await editor(page).locator('li', { hasText: 'one' }).boundingBox();
      await page.mouse.click(box!.x - 14, box!.y + box!.height / 2);
      await expect.poll(() => lastSavedBody(page)).toBe('- [x] one\n- [x] two\n\nplain');
      await editor(page).evaluate((root) => {
        const items = root.querySelectorAll('li p');
        const seen = new Promise<void>((resolve) => document.addEventListener('selectionchange', () => resolve(), { once: true }));
        const range = document.createRange();
        range.setStart(items[0].firstChild!, 1);
        range.setEnd(items[1].firstChild!, 1);
        getSelection()!.removeAllRanges();
        getSelection()!.addRange(range);
        return seen;
      });
      await page.keyboard.press('Control+Enter');
      await expect.poll(() => lastSavedBody(page)).toBe('- [ ] one\n- [ ] two\n\nplain');
      await page.keyboard.press('Control+Enter');
      await expect.poll(() => lastSavedBody(page)).toBe('- [x] one\n- [x] two\n\nplain');
      await endOf(page, 'p', 'plain');
      await page.getByRole('button', { name: 'Checklist' }).click();
      await expect.poll(() => lastSavedBody(page)).toBe('- [x] one\n- [x] two\n\n- [ ] plain');
      await page.keyboard.press('Enter');
      await page.keyboard.type('next');
      await expect.poll(() => lastSavedBody(page)).toBe('- [x] one\n- [x] two\n\n- [ ] plain\n- [ ] next');
      await page.getByRole('button', { name: 'Checklist' }).click();
      await expect.poll(() => lastSavedBody(page)).toBe('- [x] one\n- [x] two\n\n- [ ] plain\n- next');
    });
  });

  it('keeps only allowed markup from pasted HTML', async () => {
    await withPage(session, visual(['start']), async (page) => {
      await endOf(page, 'p', 'start');
      await paste(
        page,
        '<p>A <script>window.__pwned = 1</script><img src="x" onerror="window.__pwned = 2"><span style="color:red" class="wiki-link" data-note="X" data-markdown="[[X]]">red</span> <strong>bold</strong></p>',
      );
      await expect.poll(() => lastSavedBody(page)).toBe('startA red **bold**');
      expect(await page.evaluate(() => (window as unknown as { __pwned?: number }).__pwned)).toBeUndefined();
      await expect.poll(() => editor(page).locator('img, script, [style], .wiki-link').count()).toBe(0);
    });
  });

  it('copies and pastes wiki links, raw Markdown and tasks inside the editor without loss', async () => {
    const body = 'See [[Plan|the plan]] and ![chart](c.png)\n\n- [x] task';
    await withPage(session, visual([body]), async (page) => {
      await editor(page).evaluate((root) => root.focus());
      await page.keyboard.press('Control+a');
      const html = await editor(page).evaluate((root) => {
        const data = new DataTransfer();
        root.dispatchEvent(new ClipboardEvent('copy', { clipboardData: data, bubbles: true, cancelable: true }));
        return data.getData('text/html');
      });
      expect(html).toContain('data-pm-slice');
      await endOf(page, 'li p', 'task');
      await page.keyboard.press('Enter');
      await page.keyboard.press('Enter');
      await paste(page, html);
      await expect.poll(async () => (await lastSavedBody(page))?.split('[[Plan|the plan]]').length).toBe(3);
      const saved = (await lastSavedBody(page))!;
      expect(saved.split('![chart](c.png)')).toHaveLength(3);
      expect(saved.split('- [x] task')).toHaveLength(3);
    });
  });

  it('rebuilds for a text from outside and sends the user to source mode', async () => {
    await withPage(session, visual(['first']), async (page) => {
      await page.getByRole('button', { name: 'Markdown source' }).click();
      await expect.poll(() => page.locator('.cm-content').textContent()).toContain('first');
      await page.locator('.cm-content').click();
      await page.keyboard.press('End');
      await page.keyboard.type(' **more**');
      await page.locator('.view-switch button', { hasText: 'Visual' }).click();
      await expect.poll(() => editor(page).locator('strong').textContent()).toBe('more');
    });
  });
});
