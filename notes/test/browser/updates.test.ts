import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { note, notebook, withPage as withSessionPage } from './fixtures';
import { DIST, startSession, type OpenOptions, type Session } from './harness';

let session: Session;

beforeAll(async () => {
  session = await startSession();
});

afterAll(async () => {
  await session?.close();
});

const withPage = (options: OpenOptions, run: (page: Page) => Promise<void>) =>
  withSessionPage(session, { stored: notebook([note(1), note(2)]), ...options }, run);

const installCalls = (page: Page) =>
  page.evaluate(() => window.__fake.calls.filter((call) => call.name === 'update_install').map((call) => call.args[0]));
const gate = (page: Page) => page.locator('main.startup-updates');
const workspaceShown = (page: Page) => page.locator('.note-card').count();

describe('start-up update gate', () => {
  it('installs a verified update at once without opening the notebook', async () => {
    await withPage({ updateStartup: { phase: 'ready', availableVersion: '1.4.0' }, installPhase: 'installing' }, async (page) => {
      await expect.poll(() => page.locator('#startup-update-title').textContent()).toBe('Installing Vellumry');
      expect(await gate(page).locator('[role="status"]').textContent()).toBe('Opening the verified update…');
      expect(await gate(page).getByRole('button', { name: 'Open notebook now' }).isDisabled()).toBe(true);
      expect(await installCalls(page)).toEqual([null]);
      expect(await workspaceShown(page)).toBe(0);
      expect(await page.locator('.window-update').count()).toBe(0);
    });
  });

  it('shows the download, opens the notebook on request and then installs nothing by itself', async () => {
    await withPage({ updateStartup: 'hold' }, async (page) => {
      await expect.poll(() => gate(page).locator('[role="status"]').textContent()).toBe('Checking for updates…');
      expect(await page.locator('#startup-update-title').textContent()).toBe('Getting Vellumry ready');
      await page.evaluate(() =>
        window.__fake.pushUpdate({ phase: 'downloading', progress: 30, message: 'Downloading and checking the update…' }),
      );
      await expect.poll(() => gate(page).locator('progress[aria-label="Update download"]').getAttribute('value')).toBe('30');
      expect(await gate(page).locator('[role="status"]').textContent()).toBe('Downloading and checking the update…');
      await gate(page).getByRole('button', { name: 'Open notebook now' }).click();
      await expect.poll(() => workspaceShown(page)).toBe(2);
      await page.evaluate(() => {
        window.__fake.answerStartup({ phase: 'ready', progress: 100 });
        window.__fake.pushUpdate({ phase: 'ready', progress: 100, message: 'Update verified and ready to install.' });
      });
      await expect.poll(() => page.locator('.window-update').getAttribute('aria-label')).toBe('Restart to update');
      expect(await page.locator('.desktop-update-notice').textContent()).toBe('Restart to update');
      expect(await installCalls(page)).toEqual([]);
    });
  });

  for (const answer of [null, 'reject', { phase: 'current' }] as const) {
    it(`opens the notebook when the start-up request answers ${JSON.stringify(answer)}`, async () => {
      await withPage({ updateStartup: answer }, async (page) => {
        await expect.poll(() => workspaceShown(page)).toBe(2);
        expect(await gate(page).count()).toBe(0);
        expect(await installCalls(page)).toEqual([]);
      });
    });
  }
});

describe('title bar notice', () => {
  it('follows the phase', async () => {
    await withPage({}, async (page) => {
      await expect.poll(() => workspaceShown(page)).toBe(2);
      const cases = [
        { phase: 'available', label: 'Update to Vellumry 1.4.0', action: 'update', disabled: false },
        { phase: 'downloading', label: 'Downloading update · 42%', action: null, disabled: true },
        { phase: 'ready', label: 'Restart to update', action: 'install', disabled: false },
        { phase: 'installing', label: 'Installing update…', action: null, disabled: true },
      ] as const;
      for (const c of cases) {
        await page.evaluate((phase) => window.__fake.pushUpdate({ phase, progress: 42, availableVersion: '1.4.0' }), c.phase);
        const button = page.locator('.window-titlebar .window-update');
        await expect.poll(() => button.getAttribute('aria-label')).toBe(c.label);
        expect(await button.getAttribute('class')).toBe(`window-update ${c.phase}`);
        expect(await button.getAttribute('title')).toBe(c.label);
        expect(await button.getAttribute('data-action')).toBe(c.action);
        expect(await button.isDisabled()).toBe(c.disabled);
        if (c.phase === 'downloading') expect(await button.textContent()).toBe('42%');
      }
      for (const phase of ['idle', 'current', 'error', 'unavailable', 'checking'] as const) {
        await page.evaluate((p) => window.__fake.pushUpdate({ phase: p }), phase);
        await expect.poll(() => page.locator('.window-update').count()).toBe(0);
        expect(await page.locator('.desktop-update-notice').count()).toBe(0);
      }
    });
  });
});

describe('update hand-off', () => {
  it("hands the current notebook, with a sticky window's last edit, to the installer and covers the workspace", async () => {
    const flushEdit = { id: note(2).id, body: 'Typed in the sticky window', seq: 1 };
    await withPage(
      { updateStatus: { phase: 'ready', availableVersion: '1.4.0' }, installPhase: 'installing', stickies: { flushEdit } },
      async (page) => {
        await expect.poll(() => workspaceShown(page)).toBe(2);
        await page.locator('.window-update').click();
        await expect.poll(() => page.getByText('Saving your notebook and restarting to update…').count()).toBe(1);
        const [document] = await installCalls(page);
        const notes = (document as { notes: { body: string }[] }).notes;
        expect(notes.map((n) => n.body)).toEqual([note(1).body, 'Typed in the sticky window']);
      },
    );
  });

  it('shows the answer and resumes when the install does not start', async () => {
    await withPage(
      {
        updateStatus: { phase: 'ready', availableVersion: '1.4.0', message: 'The application moved. Check for updates again.' },
        installPhase: 'error',
      },
      async (page) => {
        await expect.poll(() => workspaceShown(page)).toBe(2);
        await page.locator('.desktop-update-notice').click();
        await expect.poll(() => page.locator('.toast').textContent()).toBe('The application moved. Check for updates again.');
        expect(await page.getByText('Saving your notebook and restarting to update…').count()).toBe(0);
        expect(await installCalls(page)).toHaveLength(1);
      },
    );
  });

  it('downloads an offered update from the sidebar and then installs it', async () => {
    await withPage(
      { updateStatus: { phase: 'available', availableVersion: '1.4.0' }, downloadPhase: 'ready', installPhase: 'installing' },
      async (page) => {
        await expect.poll(() => page.locator('.desktop-update-notice').textContent()).toBe('Update to 1.4.0');
        await page.locator('.desktop-update-notice').click();
        await expect.poll(async () => (await installCalls(page)).length).toBe(1);
        const names = await page.evaluate(() => window.__fake.callNames());
        expect(names.indexOf('update_download')).toBeLessThan(names.indexOf('update_install'));
      },
    );
  });
});

describe('settings section', () => {
  it('shows the version and status, checks, and installs a ready update with the current notebook', async () => {
    await withPage(
      {
        updateStatus: { phase: 'ready', availableVersion: '1.4.0', message: 'Update verified and ready to install.' },
        installPhase: 'installing',
      },
      async (page) => {
        await page.locator('.notes-app').waitFor();
        await page.keyboard.press('Control+Comma');
        const section = page.locator('.desktop-updates');
        await expect.poll(() => section.locator('[role="status"]').textContent()).toBe('Update verified and ready to install.');
        expect(await section.locator('p').first().textContent()).toMatch(/^Version \d+\.\d+\.\d+/);
        await section.getByRole('button', { name: 'Check for updates' }).click();
        await expect.poll(() => page.evaluate(() => window.__fake.callNames())).toContain('update_check');
        await section.getByRole('button', { name: 'Restart and install' }).click();
        await expect.poll(async () => (await installCalls(page)).length).toBe(1);
        const [document] = await installCalls(page);
        expect((document as { notes: unknown[] }).notes).toHaveLength(2);
      },
    );
  });

  it('answers a check that finds nothing newer with a sentence of its own', async () => {
    await withPage({ updateStatus: { phase: 'current', message: 'You have the latest available version.' } }, async (page) => {
      await page.locator('.notes-app').waitFor();
      await page.keyboard.press('Control+Comma');
      const section = page.locator('.desktop-updates');
      const line = section.locator('[role="status"]');
      await expect.poll(() => line.textContent()).toBe('You have the latest available version.');
      await section.getByRole('button', { name: 'Check for updates' }).click();
      await expect.poll(() => line.textContent()).toMatch(/^Vellumry \d+\.\d+\.\d+\S* is the newest version \(checked at .+\)\.$/);
    });
  });

  it('shows that a check ran when it fails as the one before did', async () => {
    const offline = 'Could not reach the update server. Try again when you are online.';
    await withPage({ updateStatus: { phase: 'error', message: offline } }, async (page) => {
      await page.locator('.notes-app').waitFor();
      await page.keyboard.press('Control+Comma');
      const section = page.locator('.desktop-updates');
      const line = section.locator('[role="status"]');
      await expect.poll(() => line.textContent()).toBe(offline);
      await section.getByRole('button', { name: 'Check for updates' }).click();
      await expect.poll(() => line.textContent()).toMatch(new RegExp(`^${offline} Checked at \\d{1,2}:\\d{2}.*\\.$`));
    });
  });
});

describe('a copy that cannot update itself', () => {
  it('says once how it is updated and offers no update action', async () => {
    await withPage(
      { updateStatus: { phase: 'unavailable', message: 'This copy was built from source and does not update itself.' } },
      async (page) => {
        await page.locator('.notes-app').waitFor();
        await page.keyboard.press('Control+Comma');
        const section = page.locator('.desktop-updates');
        await expect
          .poll(() => section.locator('[role="status"]').textContent())
          .toBe('This copy was built from source and does not update itself.');
        expect(await section.locator('p').allTextContents()).toEqual([
          expect.stringMatching(/^Version \d+\.\d+\.\d+$/),
          await section.locator('[role="status"]').textContent(),
        ]);
        expect(await section.locator('button').count()).toBe(0);
      },
    );
  });
});

// Screenshots on request only: VELLUMRY_SCREENSHOTS=1 npm run test:browser -- updates
describe.skipIf(process.env.VELLUMRY_SCREENSHOTS !== '1')('screenshots', () => {
  const folder = join(DIST, '..', 'docs', 'screenshots');
  it('takes the start-up gate and the ready notices', async () => {
    mkdirSync(folder, { recursive: true });
    await withPage({ updateStartup: 'hold', width: 1480, height: 900 }, async (page) => {
      await page.evaluate(() =>
        window.__fake.pushUpdate({ phase: 'downloading', progress: 64, message: 'Downloading and checking the update…' }),
      );
      await expect.poll(() => gate(page).locator('progress').count()).toBe(1);
      await page.screenshot({ path: join(folder, 'update-startup-gate.png') });
    });
    await withPage(
      { updateStatus: { phase: 'ready', availableVersion: '1.4.0', progress: 100 }, width: 1480, height: 900 },
      async (page) => {
        await expect.poll(() => page.locator('.desktop-update-notice').count()).toBe(1);
        await page.screenshot({ path: join(folder, 'update-ready-notices.png') });
      },
    );
  });
});
