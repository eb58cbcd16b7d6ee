import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { note, notebook, withPage as withSessionPage } from './fixtures';
import { startFakeSyncService, type FakeSyncService } from './fakeSyncService';
import { startSession, type OpenOptions, type Session } from './harness';

let session: Session;
let service: FakeSyncService;

beforeAll(async () => {
  session = await startSession();
});
afterAll(async () => {
  await session?.close();
  await service?.close();
});
beforeEach(async () => {
  await service?.close();
  service = await startFakeSyncService();
});

const withPage = (options: OpenOptions, run: (page: Page) => Promise<void>) => withSessionPage(session, options, run);
const callNames = (page: Page) => page.evaluate(() => window.__fake.callNames());
const toast = (page: Page) => page.locator('.toast span').textContent();
const syncDialog = (page: Page) => page.locator('dialog[aria-label="Your notes, everywhere"]');
const twoNotes = () => ({ stored: notebook([note(1, { body: 'first' }), note(2)], { pristine: false }) });

async function openSyncDialog(page: Page) {
  await page.locator('.notes-app').waitFor();
  await page.keyboard.press('Control+Comma');
  await page.locator('.settings-row', { hasText: 'Free sync' }).click();
  await syncDialog(page).waitFor();
}

describe('browser sign-in', () => {
  it('shows the code, then connects with the kit the browser approved', async () => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      await page.getByRole('button', { name: 'Sign in with your browser' }).click();
      const code = page.locator('.link-code');
      await expect.poll(() => code.textContent()).toBe('51S-JMX');
      expect(await code.getAttribute('aria-label')).toBe('Confirmation code 5 1 S - J M X');
      await page.evaluate((kit) => window.__fake.settleWait(kit), service.kit());
      await expect.poll(() => page.locator('.connected-banner strong').textContent()).toBe('Connected to your sync vault');
      expect(await toast(page)).toBe('This device is connected. Your local notes were kept.');
      expect(service.puts.sort()).toEqual([note(1).id, note(2).id]);
      expect(JSON.stringify([...service.stored.values()])).not.toContain('first');
    });
  });

  it('cancels when the dialog closes, and a late answer of that attempt shows nothing', async () => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      await page.getByRole('button', { name: 'Sign in with your browser' }).click();
      await page.locator('.link-code').waitFor();
      await page.keyboard.press('Escape');
      await expect.poll(() => syncDialog(page).count()).toBe(0);
      expect(await callNames(page)).toContain('link_cancel');
      await page.evaluate(() => window.__fake.settleWait(null, 'Sign-in was cancelled.'));
      await openSyncDialog(page);
      await expect.poll(() => page.getByRole('button', { name: 'Sign in with your browser' }).isEnabled()).toBe(true);
      expect(await page.locator('.link-code, .error-message').count()).toBe(0);
    });
  });

  it('shows the native sentence when signing in fails', async () => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      await page.getByRole('button', { name: 'Sign in with your browser' }).click();
      await page.locator('.link-code').waitFor();
      await page.evaluate(() => window.__fake.settleWait(null, 'This sign-in request expired. Start again.'));
      await expect.poll(() => page.locator('.error-message').textContent()).toBe('This sign-in request expired. Start again.');
      expect(await page.getByRole('button', { name: 'Sign in with your browser' }).isEnabled()).toBe(true);

      // A kit pasted afterwards that fails shows its own sentence, not beside the old one.
      await page.locator('#paste-kit').fill('qn1.not-a-kit');
      await page.getByRole('button', { name: 'Connect this device' }).click();
      await expect
        .poll(() => page.locator('.error-message').allTextContents())
        .toEqual(['That connection kit is not valid. Copy the complete kit from your other device.']);
    });
  });
});

describe('connection kits', () => {
  it('connects with a pasted kit, refuses a bad one, and offers a reconnect after a disconnect', async () => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      const connect = page.getByRole('button', { name: 'Connect this device' });
      await page.locator('#paste-kit').fill('   ');
      expect(await connect.isDisabled()).toBe(true);
      await page.locator('#paste-kit').fill('qn1.not-a-kit');
      await connect.click();
      await expect
        .poll(() => page.locator('.sync-dialog > .error-message').textContent())
        .toBe('That connection kit is not valid. Copy the complete kit from your other device.');

      await page.locator('#paste-kit').fill(`\n  ${service.kit()}  \n`);
      await connect.click();
      await page.locator('.connected-banner').waitFor();
      expect(await page.locator('.sync-dialog > .error-message').count()).toBe(0);

      await page.getByRole('button', { name: 'Disconnect this device' }).click();
      const order = await page
        .locator('.reconnect-section, .sign-in-panel, .paste-kit-form')
        .evaluateAll((nodes) => nodes.map((node) => node.className.split(' ').at(-1)));
      expect(order).toEqual(['reconnect-section', 'sign-in-panel', 'paste-kit-form']);
      expect(await toast(page)).toBe(
        'Sync disconnected. Your local notes are still here, and this device can reconnect to the same vault.',
      );
      await page.getByRole('button', { name: 'Reconnect to my vault' }).click();
      await page.locator('.connected-banner').waitFor();
    });
  });
});

describe('a pasted text longer than any kit', () => {
  it.each([
    ['a megabyte', 1 << 20],
    ['one character past the limit', 4_097],
  ])('is refused by its length at once when it is %s, and the field stays usable', async (_name, length) => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      const field = page.locator('#paste-kit');
      await field.fill(`qn1.${'A'.repeat(length - 4)}`);
      await expect
        .poll(() => page.locator('.paste-kit-form .error-message').textContent())
        .toBe(
          'That text is longer than a connection kit can be (4,096 characters), so it was not taken. Copy the complete kit from your other device.',
        );
      expect(await field.inputValue()).toBe('');
      expect(await page.getByRole('button', { name: 'Connect this device' }).isDisabled()).toBe(true);

      await field.fill(service.kit());
      expect(await page.locator('.paste-kit-form .error-message').count()).toBe(0);
      await page.getByRole('button', { name: 'Connect this device' }).click();
      await page.locator('.connected-banner').waitFor();
    });
  });
});

describe('a pass that takes long', () => {
  it('says what it is doing, and the user can stop it and sync again', async () => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      await page.locator('#paste-kit').fill(service.kit());
      await page.getByRole('button', { name: 'Connect this device' }).click();
      await page.locator('.connected-banner').waitFor();
      const syncNow = page.getByRole('button', { name: 'Sync now' });
      await expect.poll(() => syncNow.isEnabled()).toBe(true);

      const release = service.holdManifest();
      await syncNow.click();
      await expect.poll(() => page.locator('.sync-progress [role="status"]').textContent()).toBe('Checking the sync vault for changes…');
      expect(await page.locator('.sync-indicator').getAttribute('title')).toBe('Checking the sync vault for changes…');
      expect(await syncNow.isDisabled()).toBe(true);
      await page.getByRole('button', { name: 'Stop syncing' }).click();
      await expect.poll(() => syncNow.isEnabled()).toBe(true);
      expect(await toast(page)).toBe(
        'Sync stopped. Notes synced so far are kept; the rest follow at the next sync, in a few minutes or when you choose Sync now.',
      );
      expect(await page.locator('.sync-progress, .sync-dialog > .error-message').count()).toBe(0);
      release();

      // "Sync now" runs again at once after a stop.
      const asked = service.manifests;
      await syncNow.click();
      await expect.poll(async () => service.manifests > asked && (await syncNow.isEnabled())).toBe(true);
      expect(await page.locator('.sync-dialog > .error-message').count()).toBe(0);
    });
  });

  it('says that plain http is only for this computer when a kit names another host', async () => {
    await withPage(twoNotes(), async (page) => {
      await openSyncDialog(page);
      await page.locator('#paste-kit').fill(service.kit('http://sync.example'));
      await page.getByRole('button', { name: 'Connect this device' }).click();
      await expect
        .poll(() => page.locator('.sync-dialog > .error-message').textContent())
        .toBe(
          'That connection kit points to a sync service over plain http on another computer. Plain http is allowed only for a service on this computer (localhost); use a kit with an https address.',
        );
    });
  });
});

describe('a note that leaves while its menu is open', () => {
  it('leaves an empty menu that keeps the focus and still closes from the keyboard', async () => {
    // An untouched notebook gives way to the vault's notes on connecting, so its notes leave.
    await withPage({ stored: notebook([note(1), note(2)]) }, async (page) => {
      const release = service.holdManifest();
      await openSyncDialog(page);
      await page.locator('#paste-kit').fill(service.kit());
      await page.getByRole('button', { name: 'Connect this device' }).click();
      await page.keyboard.press('Escape');
      await expect.poll(() => syncDialog(page).count()).toBe(0);

      await page.locator('.note-card', { hasText: 'Note 1' }).click({ button: 'right' });
      const menu = page.getByRole('menu', { name: 'Note actions' });
      expect(await page.evaluate(() => document.activeElement?.getAttribute('role'))).toBe('menuitem');
      release();
      await expect.poll(() => toast(page)).toBe('This device is connected. Your local notes were kept.');
      expect(await page.locator('.note-card').count()).toBe(0);

      expect(await menu.getByRole('menuitem').count()).toBe(0);
      expect(await menu.evaluate((element) => element === document.activeElement)).toBe(true);
      await page.keyboard.press('ArrowDown');
      expect(await menu.evaluate((element) => element === document.activeElement)).toBe(true);
      await page.keyboard.press('Escape');
      // The opener was the note's card, which left with it, so no focus is given back.
      expect(await menu.count()).toBe(0);
    });
  });
});

// The dialog's screenshots in docs/screenshots, taken on request only:
//   VELLUMRY_SCREENSHOTS=1 npm run test:browser -- sync
it.skipIf(process.env.VELLUMRY_SCREENSHOTS !== '1')('takes the sync dialog screenshots', async () => {
  const folder = new URL('../../../docs/screenshots/', import.meta.url).pathname;
  await withPage({ ...twoNotes(), width: 1480, height: 950 }, async (page) => {
    await openSyncDialog(page);
    await page.getByRole('button', { name: 'Sign in with your browser' }).click();
    await page.locator('.link-code').waitFor();
    await page.screenshot({ path: `${folder}sync-confirmation-code.png` });
    await page.evaluate((kit) => window.__fake.settleWait(kit), service.kit());
    await page.locator('.connected-banner').waitFor();
    await page
      .locator('.toast')
      .waitFor({ state: 'detached', timeout: 10_000 })
      .catch(() => undefined);
    await page.screenshot({ path: `${folder}sync-connected.png` });
  });
});
