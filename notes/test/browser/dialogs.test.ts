import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { strToU8, unzipSync, zipSync } from 'fflate';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { note, notebook, withPage as withSessionPage } from './fixtures';
import { startSession, type OpenOptions, type Session } from './harness';

let session: Session;
let scratch: string;

beforeAll(async () => {
  session = await startSession();
  scratch = mkdtempSync(join(tmpdir(), 'vellumry-dialogs-'));
});

afterAll(async () => {
  await session?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const withPage = (options: OpenOptions, run: (page: Page) => Promise<void>) => withSessionPage(session, options, run);
const toast = (page: Page) => page.locator('.toast span').textContent();
const lastSave = (page: Page) => page.evaluate(() => window.__fake.saves.at(-1));
const callNames = (page: Page) => page.evaluate(() => window.__fake.callNames());
/** Whether the toast is what the user sees at its centre, above any dialog and backdrop. */
const toastOnTop = (page: Page) =>
  page.locator('.toast').evaluate((element) => {
    const box = element.getBoundingClientRect();
    return element.contains(document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2));
  });
const dialog = (page: Page, title: string) => page.locator(`dialog[aria-label="${title}"]`);

async function openSettings(page: Page) {
  await page.locator('.notes-app').waitFor();
  await page.keyboard.press('Control+Comma');
  await dialog(page, 'Make yourself at home').waitFor();
}

describe('search palette', () => {
  it('lists 20 results, wraps with ArrowUp, opens with Enter and clears the filter on Escape', async () => {
    await withPage({ generate: 30 }, async (page) => {
      await page.locator('.notes-app').waitFor();
      await page.keyboard.press('Control+k');
      const palette = dialog(page, 'Find a thought');
      await expect.poll(() => palette.locator('[role="option"]').count()).toBe(20);
      await page.keyboard.press('ArrowUp');
      expect(await palette.locator('[role="option"][aria-selected="true"]').getAttribute('id')).toBe('search-result-19');
      await page.keyboard.type('Note 2');
      await expect.poll(() => palette.locator('[role="option"]').count()).toBe(11);
      expect(await page.locator('.palette-preview strong').textContent()).toBe('Note 2');
      await page.keyboard.press('Escape');
      await expect.poll(() => palette.count()).toBe(0);
      await page.keyboard.press('Control+k');
      await page.keyboard.type('Note 17');
      await page.keyboard.press('Enter');
      await expect.poll(() => palette.count()).toBe(0);
      await expect.poll(() => page.locator('.document-title').inputValue()).toBe('Note 17');
      await page.keyboard.press('Control+k');
      expect(await page.locator('.palette-search').inputValue()).toBe('');

      // The field stays where it is while the results come and go.
      const fieldTop = async () => Math.round((await page.locator('.palette-search').boundingBox())!.y);
      const top = await fieldTop();
      await page.keyboard.type('nothing like this');
      await expect.poll(() => page.locator('.empty-search').count()).toBe(1);
      expect(await fieldTop()).toBe(top);
    });
  });

  it('filters the list, moves the selection and opens its note behind the palette once typing rests, and keeps what was typed', async () => {
    const [alpha, gamma, gamut] = [note(1, { title: 'Alpha' }), note(2, { title: 'Gamma' }), note(3, { title: 'Gamut' })];
    await withPage({ stored: notebook([alpha, gamma, gamut], { view: 'write' }), clock: true }, async (page) => {
      const palette = dialog(page, 'Find a thought');
      const paneTitle = () => page.locator('.document-title').inputValue();
      const cards = () => page.locator('.note-card h2').allTextContents();
      const activeCard = () => page.locator('.note-card.active h2').textContent();
      const savedSelection = async () => (await lastSave(page))?.settings.selectedId;
      await page.locator('.cm-content').click();
      await page.keyboard.type('Kept words');
      await expect.poll(async () => (await lastSave(page))?.notes.find((n) => n.id === alpha.id)?.body).toBe('Kept words');
      // From here on no timer runs unless the test moves the clock.
      await page.clock.pauseAt((await page.evaluate(() => Date.now())) + 1_000);

      await page.keyboard.press('Control+k');
      await expect.poll(() => page.evaluate(() => document.activeElement?.matches('.palette-search'))).toBe(true);
      // The palette answers each key; the list behind follows once the query has not changed
      // for 600 ms, and the selection it moves is saved 800 ms after that.
      await page.keyboard.type('Gam');
      await expect.poll(() => palette.locator('[role="option"]').count()).toBe(2);
      await page.clock.runFor(500);
      await page.keyboard.type('u');
      await expect.poll(() => palette.locator('[role="option"]').count()).toBe(1);
      await page.clock.runFor(300);
      expect(await paneTitle()).toBe('Alpha');
      expect(await cards()).toEqual(['Alpha', 'Gamut', 'Gamma']);
      expect(await activeCard()).toBe('Alpha');
      await page.clock.runFor(300);
      await expect.poll(paneTitle).toBe('Gamut');
      expect(await cards()).toEqual(['Gamut']);
      expect(await activeCard()).toBe('Gamut');
      expect(await savedSelection()).toBe(alpha.id);
      await page.clock.runFor(800);
      await expect.poll(savedSelection).toBe(gamut.id);
      expect(await palette.count()).toBe(1);

      // Closing clears the filter at once and keeps the selection of the last rest.
      await page.keyboard.press('Backspace');
      await page.keyboard.type('ma');
      await page.clock.runFor(300);
      await page.keyboard.press('Escape');
      await expect.poll(() => palette.count()).toBe(0);
      expect(await cards()).toEqual(['Alpha', 'Gamut', 'Gamma']);
      expect(await activeCard()).toBe('Gamut');
      expect(await paneTitle()).toBe('Gamut');
      expect((await lastSave(page))?.notes.find((n) => n.id === alpha.id)?.body).toBe('Kept words');
    });
  });
});

describe('folder dialogs', () => {
  it('rename, delete and move save and say what they did', async () => {
    const stored = notebook([note(1, { folder: 'Ideas' }), note(2, { folder: 'Ideas' }), note(3, { folder: 'Work' })], {
      folders: ['Ideas', 'Work'],
    });
    await withPage({ stored }, async (page) => {
      await page.locator('.folder-nav').getByText('Ideas').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Rename folder…' }).click();
      const rename = dialog(page, 'Rename folder');
      expect(await rename.locator('#folder-name').inputValue()).toBe('Ideas');
      await rename.locator('#folder-name').fill('Thoughts');
      await page.keyboard.press('Enter');
      await expect.poll(() => toast(page)).toBe('Folder renamed to Thoughts.');
      await expect.poll(async () => (await lastSave(page))?.notes.filter((n) => n.folder === 'Thoughts').length).toBe(2);

      await page.locator('.folder-nav').getByText('Thoughts').click({ button: 'right' });
      await page.getByRole('menuitem', { name: 'Delete folder…' }).click();
      const remove = dialog(page, 'Delete this folder?');
      expect(await remove.locator('.dialog-intro').textContent()).toBe(
        'The 2 notes in “Thoughts” will move to Trash, where you can restore them. Restored notes bring the folder back.',
      );
      await remove.getByRole('button', { name: 'Move notes to Trash' }).click();
      await expect.poll(() => toast(page)).toBe('Folder deleted. 2 notes were moved to Trash.');

      await page.getByRole('button', { name: 'New folder' }).first().click();
      const create = dialog(page, 'A home for related thoughts');
      expect(await create.locator('#folder-name').inputValue()).toBe('');
      await create.locator('#folder-name').fill('   ');
      await page.keyboard.press('Enter');
      expect(await create.count()).toBe(1);
      await create.locator('#folder-name').fill('Later');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await lastSave(page))?.settings.folders).toContain('Later');
    });
  });
});

describe('settings', () => {
  it('stores the theme, shows the version and reports a failed move, then asks for a new choice', async () => {
    await withPage(
      { stored: notebook([note(1)]), chosenFolder: '/mnt/elsewhere', moveError: 'The copy is incomplete. Your notebook was not moved.' },
      async (page) => {
        await openSettings(page);
        const settings = dialog(page, 'Make yourself at home');
        await expect.poll(() => settings.locator('.about-line small').textContent()).toBe('1.3.3 · Your ideas, connected');
        await settings.getByRole('button', { name: 'Daylight' }).click();
        await expect.poll(async () => (await lastSave(page))?.settings.theme).toBe('light');
        await settings.getByRole('button', { name: /Move notebook folder/ }).click();
        await expect.poll(() => settings.locator('.move-confirm strong').textContent()).toBe('/mnt/elsewhere');
        await settings.getByRole('button', { name: 'Move notebook' }).click();
        await expect
          .poll(() => settings.locator('.error-message').textContent())
          .toBe('The copy is incomplete. Your notebook was not moved.');
        await settings.getByRole('button', { name: 'Move notebook' }).click();
        await expect.poll(() => settings.locator('.error-message').textContent()).toBe('Choose a folder first.');
      },
    );
  });

  it('exports the notebook as a ZIP download of its live notes', async () => {
    const stored = notebook([note(1, { title: 'Kept', body: 'text' }), note(2, { title: 'Binned', deletedAt: 9 })]);
    await withPage({ stored }, async (page) => {
      await openSettings(page);
      const [download] = await Promise.all([
        page.waitForEvent('download'),
        dialog(page, 'Make yourself at home')
          .getByRole('button', { name: /Export notebook/ })
          .click(),
      ]);
      expect(download.suggestedFilename()).toBe(`Vellumry ${new Date().toISOString().slice(0, 10)}.zip`);
      const path = join(scratch, 'export.zip');
      await download.saveAs(path);
      expect(Object.keys(unzipSync(readFileSync(path)))).toEqual(['Notes/Kept-11111111.md']);
      await expect.poll(() => toast(page)).toBe('Your Markdown notebook has been exported.');
      await expect.poll(() => toastOnTop(page)).toBe(true);

      // The shell then says where the file went; the notice stays above the dialog.
      await page.evaluate(() => window.__fake.emit('download:done', { ok: true, folder: '/home/ana/Downloads', name: 'Vellumry (2).zip' }));
      await expect
        .poll(() => toast(page))
        .toBe('Your Markdown notebook has been exported. Saved “Vellumry (2).zip” in /home/ana/Downloads.');
      expect(await toastOnTop(page)).toBe(true);
      await page.locator('.toast button[aria-label="Dismiss notification"]').click();
      await expect.poll(() => page.locator('.toast').count()).toBe(0);
      expect(await dialog(page, 'Make yourself at home').isVisible()).toBe(true);
    });
  });

  it('shows an export failure instead of the success toast', async () => {
    await withPage({ stored: notebook([note(1, { createdAt: 1e300 })]) }, async (page) => {
      await openSettings(page);
      await dialog(page, 'Make yourself at home')
        .getByRole('button', { name: /Export notebook/ })
        .click();
      await expect.poll(() => toast(page)).toMatch(/invalid/i);
    });
  });
});

describe('import through the hidden inputs', () => {
  it('imports picked files, a folder and a ZIP', async () => {
    const vault = join(scratch, 'Vault');
    mkdirSync(join(vault, '.obsidian'), { recursive: true });
    mkdirSync(join(vault, 'Ideas'), { recursive: true });
    writeFileSync(join(vault, '.obsidian', 'app.json'), '{}');
    writeFileSync(join(vault, 'Ideas', 'Plan.md'), 'plan');
    writeFileSync(join(vault, 'Tasks.md'), 'tasks');
    const loose = join(scratch, 'Loose.markdown');
    writeFileSync(loose, 'loose');
    const zip = join(scratch, 'notes.zip');
    writeFileSync(zip, zipSync({ 'Export/Work/Zipped.md': strToU8('zipped'), 'Export/photo.png': new Uint8Array(4) }));

    await withPage({ stored: notebook([note(1)]) }, async (page) => {
      await page.locator('.notes-app').waitFor();
      await page.locator('input[aria-label="Import Markdown files"]').setInputFiles(loose);
      await expect.poll(() => toast(page)).toBe('Imported 1 note.');
      await page.locator('input[aria-label="Import a folder of notes"]').setInputFiles(vault);
      await expect.poll(() => toast(page)).toBe('Imported 2 notes into 2 folders.');
      await page.locator('input[aria-label="Import a ZIP of notes"]').setInputFiles(zip);
      await expect.poll(() => toast(page)).toBe('Imported 1 note. Skipped 1 attachment (images and other files are not imported yet).');
      const saved = await lastSave(page);
      // A folder lists its files in the file system's order.
      expect(saved?.notes.map((n) => `${n.folder}/${n.title}`).sort()).toEqual([
        'Ideas/Plan',
        'Notes/Loose',
        'Notes/Note 1',
        'Notes/Tasks',
        'Work/Zipped',
      ]);
      expect(await page.locator('input[aria-label="Import a folder of notes"]').getAttribute('accept')).toBe('inode/directory');
      expect(await page.locator('.toast').getAttribute('class')).toBe('toast');
    });
  });

  it('refuses a ZIP whose entries share their data with a notice that reads as a failure and names them', async () => {
    // One sound entry, then a second directory record of the same length pointing at its data.
    const sound = Buffer.from(zipSync({ 'Shared.md': strToU8('One entry under two names.') }));
    const directory = sound.indexOf(Buffer.from([0x50, 0x4b, 0x01, 0x02]));
    const end = sound.indexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]), directory);
    const copy = Buffer.from(sound.subarray(directory, end));
    copy.write('Copied.md', 46, 'latin1');
    const tail = Buffer.from(sound.subarray(end));
    tail.writeUInt16LE(2, 8);
    tail.writeUInt16LE(2, 10);
    tail.writeUInt32LE(2 * copy.length, 12);
    const zip = join(scratch, 'shared.zip');
    writeFileSync(zip, Buffer.concat([sound.subarray(0, end), copy, tail]));

    await withPage({ stored: notebook([note(1)]) }, async (page) => {
      await page.locator('.notes-app').waitFor();
      const savesBefore = await page.evaluate(() => window.__fake.saves.length);
      await page.locator('input[aria-label="Import a ZIP of notes"]').setInputFiles(zip);
      await expect
        .poll(() => toast(page))
        .toBe(
          'This ZIP could not be opened. It may be damaged, encrypted, or use an unsupported compression method. ' +
            'The entries “Shared.md” and “Copied.md” share the same data.',
        );
      const notice = page.locator('.toast');
      expect(await notice.getAttribute('class')).toBe('toast failure');
      expect(await notice.getAttribute('role')).toBe('alert');
      // The danger colour, not the green of a success.
      const colours = await notice.evaluate((element) => {
        const icon = getComputedStyle(element.querySelector('svg')!).color;
        const probe = document.createElement('span');
        element.append(probe);
        probe.style.color = 'var(--danger)';
        const danger = getComputedStyle(probe).color;
        probe.remove();
        return { icon, danger };
      });
      expect(colours.icon).toBe(colours.danger);
      expect(await page.evaluate(() => window.__fake.saves.length)).toBe(savesBefore);
      expect(await page.locator('.note-card').count()).toBe(1);
    });
  });
});

describe('lock screen and security dialog', () => {
  const envelope = JSON.parse(
    readFileSync(new URL('../../src/security/fixtures/native-backup.qnotes', import.meta.url), 'utf8'),
  ) as unknown;

  it('gates a locked notebook, keeps a wrong password and opens on the right one', async () => {
    const security = { enabled: true, locked: true, cleanupPending: false, archivedFiles: 0 };
    await withPage(
      { stored: notebook([note(1)]), security, vaultPassword: 'a long password here', backupEnvelope: envelope },
      async (page) => {
        await page.locator('.vault-gate').waitFor();
        await expect.poll(() => page.title()).toBe('Vellumry — Locked');
        expect(await page.locator('.vault-unlock-card h1').textContent()).toBe('A little privacy for your thoughts.');
        await expect.poll(() => callNames(page)).toContain('update_ready');
        await page.waitForTimeout(300);
        expect((await callNames(page)).filter((name) => name === 'update_ready')).toHaveLength(1);
        const [backup] = await Promise.all([
          page.waitForEvent('download'),
          page.getByRole('button', { name: 'Save an encrypted backup' }).click(),
        ]);
        expect(backup.suggestedFilename()).toMatch(/^Vellumry \d{4}-\d\d-\d\d\.qnotes$/);
        await page.locator('#vault-password').fill('wrong password');
        await page.getByRole('button', { name: 'Unlock notebook' }).click();
        await expect.poll(() => page.locator('.vault-unlock-card .error-message').textContent()).toMatch(/password is incorrect/);
        expect(await page.locator('#vault-password').inputValue()).toBe('wrong password');
        await page.locator('#vault-password').fill('a long password here');
        await page.getByRole('button', { name: 'Unlock notebook' }).click();
        await page.locator('.notes-app').waitFor();
        await page.getByRole('button', { name: 'Lock notebook' }).first().click();
        await page.locator('.vault-gate').waitFor();
      },
    );
  });

  it('turns encryption on only with matching passwords and the acknowledgement', async () => {
    await withPage({ stored: notebook([note(1)]) }, async (page) => {
      await openSettings(page);
      await page.getByRole('button', { name: /Vault encryption/ }).click();
      const security = dialog(page, 'A little privacy for your thoughts');
      const encrypt = security.getByRole('button', { name: 'Encrypt this device' });
      expect(await encrypt.isDisabled()).toBe(true);
      await security.locator('.security-ack input').check();
      await security.locator('#new-vault-password').fill('a long password here');
      await security.locator('#confirm-vault-password').fill('a long password HERE');
      await encrypt.click();
      await expect.poll(() => security.locator('.error-message').textContent()).toBe('The passwords do not match.');
      expect(await callNames(page)).not.toContain('vault_encrypt');
      await security.locator('#confirm-vault-password').fill('a long password here');
      await encrypt.click();
      await expect.poll(() => toast(page)).toBe('Local notebook encryption enabled. Keep your password safe.');
      await expect.poll(() => security.locator('.security-intro h3').textContent()).toBe('Your notebook is encrypted');
    });
  });

  it('imports notes from an encrypted backup and downloads the readable originals', async () => {
    const security = { enabled: true, locked: false, cleanupPending: false, archivedFiles: 2 };
    const archive = [
      { path: 'Notes/a.md', digest: '', bytes: btoa('first') },
      { path: '../escape.md', digest: '', bytes: btoa('second') },
    ];
    const backupFile = join(scratch, 'backup.qnotes');
    writeFileSync(backupFile, JSON.stringify(envelope));
    await withPage({ stored: notebook([note(1)]), security, archive, vaultPassword: 'x'.repeat(12) }, async (page) => {
      await openSettings(page);
      await page.getByRole('button', { name: /Vault encryption/ }).click();
      const dialogBox = dialog(page, 'A little privacy for your thoughts');
      await dialogBox.locator('input[aria-label="Import encrypted backup file"]').setInputFiles(backupFile);
      await dialogBox.locator('#backup-password').fill('not the password');
      await dialogBox.getByRole('button', { name: 'Import notes' }).click();
      await expect.poll(() => dialogBox.locator('.error-message').textContent()).toMatch(/password is incorrect/);
      await dialogBox.locator('#backup-password').fill('correct horse battery staple');
      await dialogBox.getByRole('button', { name: 'Import notes' }).click();
      await expect.poll(() => toast(page)).toBe('Backup notes imported. Existing notes and your sync connection were kept.');
      expect((await lastSave(page))?.notes.map((n) => n.title)).toEqual(['Note 1', 'Sealed natively']);

      const [download] = await Promise.all([
        page.waitForEvent('download'),
        dialogBox.getByRole('button', { name: /Export migration originals/ }).click(),
      ]);
      expect(download.suggestedFilename()).toBe('Vellumry - readable migration originals.zip');
      const path = join(scratch, 'originals.zip');
      await download.saveAs(path);
      expect(Object.keys(unzipSync(readFileSync(path)))).toEqual(['1/Notes/a.md', '2/_/escape.md']);
    });
  });
});
