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

const FORBIDDEN = 'a, image, foreignObject, script, style';
const fence = (source: string) => '```mermaid\n' + source + '\n```';
const ERROR = 'This diagram could not be rendered. Its Markdown source is safe below.';

/** Records the page's policy violations from the start. */
async function violations(page: Page) {
  return page.evaluate(() => (window as unknown as { __violations?: string[] }).__violations ?? []);
}

async function watchPolicy(page: Page) {
  await page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __violations: string[] }).__violations = seen;
    document.addEventListener('securitypolicyviolation', (event) => seen.push(event.violatedDirective));
  });
}

describe('diagrams', () => {
  it('draws diagrams under the page policy without links, images, foreign objects, scripts or styles', async () => {
    const hostile = [
      'flowchart LR\n  A[Start] --> B[End]\n  click A href "https://example.org"',
      '%%{init: {"htmlLabels": true, "flowchart": {"htmlLabels": true}, "securityLevel": "loose"}}%%\nflowchart LR\n  C["<a href=\'x\'>Link</a> label"] --> D[Done]',
    ];
    const body = hostile.map(fence).join('\n\n') + '\n\n```Mermaid\ngraph TD; X-->Y\n```';
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      await watchPolicy(page);
      const canvases = page.locator('.note-diagram .diagram-canvas');
      await expect.poll(() => page.locator('.note-diagram .diagram-canvas svg').count()).toBe(2);
      for (let index = 0; index < 2; index += 1) {
        const drawn = await canvases.nth(index).evaluate(
          (canvas, forbidden) => ({
            forbidden: canvas.querySelectorAll(forbidden).length,
            text: canvas.textContent,
          }),
          FORBIDDEN,
        );
        expect(drawn.forbidden).toBe(0);
        expect(drawn.text).toMatch(index === 0 ? /Start[\s\S]*End/ : /Link[\s\S]*label[\s\S]*Done/);
      }
      // A fence naming "Mermaid" in capitals is plain code.
      expect(await page.locator('.prose > .read-stretch > pre code').textContent()).toContain('X-->Y');
      expect(await violations(page)).toEqual([]);
    });
  });

  it('centres every node label inside its node', async () => {
    const sources = [
      'flowchart LR\n  A[Start here] --> B{Is it a long decision?}\n  B --> C(Round node text)\n  B --> D((Circle))\n  subgraph S [Group]\n    E[[Sub routine]]\n  end',
      'flowchart TD\n  X[Two lines<br/>of label text] --> Y{{Hexagon shape}}\n  Y --> Z[(Database)]',
      'stateDiagram-v2\n  [*] --> Still\n  Still --> Moving : push',
      'classDiagram\n  class Animal {\n    +String name\n  }\n  Animal <|-- Duck',
    ];
    await withPage(session, { stored: notebook([note(1, { body: sources.map(fence).join('\n\n') })]) }, async (page) => {
      // A diagram further than a screen below waits until the reader comes near it.
      await expect
        .poll(async () => {
          await page.locator('figure.note-diagram').last().scrollIntoViewIfNeeded();
          return page.locator('.diagram-canvas svg').count();
        })
        .toBe(sources.length);
      const nodes = await page.locator('.diagram-canvas svg .node').evaluateAll((elements) =>
        elements.flatMap((node) => {
          const shape = node.querySelector(':scope > :is(rect, circle, ellipse, polygon, path), :scope > g:not(.label) :is(rect, path)');
          const label = node.querySelector('.label text, text');
          if (!shape || !label?.textContent?.trim()) return [];
          const outer = shape.getBoundingClientRect();
          const inner = label.getBoundingClientRect();
          return [
            {
              label: label.textContent.trim(),
              offset: Math.round(inner.x + inner.width / 2 - (outer.x + outer.width / 2)),
              inside:
                inner.left >= outer.left - 1 &&
                inner.right <= outer.right + 1 &&
                inner.top + inner.height / 2 > outer.top &&
                inner.top + inner.height / 2 < outer.bottom,
            },
          ];
        }),
      );
      expect(nodes.map((node) => node.label)).toEqual(
        expect.arrayContaining(['Start here', 'Is it a long decision?', 'Database', 'Still', 'Duck']),
      );
      for (const node of nodes) expect({ ...node, offset: Math.abs(node.offset) <= 1 }).toEqual({ ...node, offset: true, inside: true });
    });
  });

  it('draws the diagrams of a note of hundreds near the screen first, and the others as the reader comes near', async () => {
    const body = Array.from({ length: 300 }, (_, i) => `Step ${i}\n${fence(`flowchart LR\n  A${i} --> B${i}`)}`).join('\n');
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      const figures = page.locator('figure.note-diagram');
      await expect.poll(() => figures.count()).toBe(300);
      await expect.poll(() => figures.first().locator('svg').count()).toBe(1);
      // Each drawing pushes those after it down: a few screens' worth are drawn, not the note.
      await expect.poll(() => figures.nth(2).locator('svg').count()).toBe(1);
      expect(await page.locator('.diagram-canvas svg').count()).toBeLessThan(20);
      expect(await figures.last().locator('svg').count()).toBe(0);
      await expect
        .poll(async () => {
          await figures.last().scrollIntoViewIfNeeded();
          return figures.last().locator('svg').count();
        })
        .toBe(1);
      expect(await figures.last().locator('text').allTextContents()).toEqual(expect.arrayContaining(['A299', 'B299']));
    });
  });

  it('refuses a source over 20,000 characters and shows its source', async () => {
    const long = 'flowchart LR\n  A --> B\n%%' + 'x'.repeat(20_001 - 'flowchart LR\n  A --> B\n%%'.length);
    await withPage(session, { stored: notebook([note(1, { body: fence(long) })]) }, async (page) => {
      await expect.poll(() => page.locator('.diagram-error').textContent()).toBe(ERROR);
      expect(await page.locator('.diagram-source code').textContent()).toBe(long);
      expect(await page.locator('.note-diagram figcaption button').getAttribute('aria-expanded')).toBe('true');
      expect(await page.locator('.diagram-canvas').isHidden()).toBe(true);
    });
  });

  it('draws 400 edges and refuses 401 with its source shown', async () => {
    const edges = (count: number) =>
      'flowchart LR\n' + Array.from({ length: count }, (_, index) => `  n${index % 20} --> n${(index * 7 + 1) % 20}`).join('\n');
    const body = fence(edges(400)) + '\n\n' + fence(edges(401));
    await withPage(session, { stored: notebook([note(1, { body })]) }, async (page) => {
      const [fits, over] = [page.locator('.note-diagram').nth(0), page.locator('.note-diagram').nth(1)];
      await expect.poll(() => over.locator('.diagram-error').textContent()).toBe(ERROR);
      expect(await over.locator('.diagram-source code').textContent()).toBe(edges(401));
      expect(await over.locator('.diagram-canvas').isHidden()).toBe(true);
      await expect.poll(() => fits.locator('.diagram-canvas svg').count()).toBe(1);
      expect(await fits.locator('.diagram-canvas svg .edgePaths path').count()).toBe(400);
      expect(await fits.locator('.diagram-error').count()).toBe(0);
    });
  });

  it('shows only the newest drawing when the source changes during a render', async () => {
    const first = fence('flowchart LR\n  Old1 --> Old2');
    await withPage(session, { stored: notebook([note(1, { body: first })]) }, async (page) => {
      // Edit the body in Write mode and come straight back, while the first drawing is in flight.
      await page.getByRole('button', { name: 'Write' }).click();
      await page.locator('.cm-content').click();
      await page.keyboard.press('Control+a');
      await page.keyboard.insertText(fence('flowchart LR\n  New1 --> New2'));
      await page.getByRole('button', { name: 'Read' }).click();
      await expect.poll(() => page.locator('.diagram-canvas').textContent()).toMatch(/New1[\s\S]*New2/);
      await page.waitForTimeout(300);
      expect(await page.locator('.diagram-canvas svg').count()).toBe(1);
      expect(await page.locator('.diagram-canvas').textContent()).not.toContain('Old1');
    });
  });
});
