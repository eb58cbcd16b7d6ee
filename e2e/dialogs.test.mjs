// The security dialog and the lock screen in the real program: encryption is turned on,
// the notebook locked and unlocked again, and an encrypted backup saved, all through the
// page's own controls.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { describe, test } from 'node:test';

import * as h from './harness.mjs';
import { click, fill, openSettings, recordToasts, typeKeys, waitForDownload, waitForText, waitForToast } from './pageActions.mjs';

const PASSWORD = 'a long enough vault password';

h.endToEnd('end-to-end tests of the lock screen and the security dialog', (display) => {
  describe('vault protection through the interface', () => {
    const program = h.useProgram(display);

    test('encrypt, lock, unlock and save an encrypted backup', async () => {
      const { session, testDir } = program;
      await openSettings(session);
      await click(session, '.settings-row', 'Vault encryption');
      await typeKeys(session, '#new-vault-password', PASSWORD);
      await typeKeys(session, '#confirm-vault-password', PASSWORD);
      await click(session, '.security-ack input');
      const enabling = await recordToasts(session);
      await click(session, 'button', 'Encrypt this device');
      await waitForToast(session, 'Local notebook encryption enabled. Keep your password safe.', enabling);
      const status = await session.bridge('security');
      assert.deepEqual({ enabled: status.value.enabled, locked: status.value.locked }, { enabled: true, locked: false });

      await click(session, 'button', 'Lock notebook now');
      await waitForText(session, '.vault-unlock-card h1', 'A little privacy for your thoughts.');
      // The title follows in an effect after the render.
      await h.waitFor('the locked title', async () => (await session.execute('return document.title;')) === 'Vellumry — Locked');

      await fill(session, '#vault-password', 'not the password');
      await click(session, 'button', 'Unlock notebook');
      await waitForText(session, '.vault-unlock-card .error-message', /./);
      assert.equal(await session.execute("return document.querySelector('#vault-password').value;"), 'not the password');

      await fill(session, '#vault-password', PASSWORD);
      await click(session, 'button', 'Unlock notebook');
      await h.waitFor('the workspace after unlocking', () => session.execute("return document.querySelector('.notes-app') !== null;"));

      await openSettings(session);
      await click(session, '.settings-row', 'Vault encryption');
      const exporting = await recordToasts(session);
      await click(session, '.settings-row', 'Export encrypted backup');
      const path = await waitForDownload(testDir, /^Vellumry \d{4}-\d\d-\d\d\.qnotes$/);
      const envelope = JSON.parse(readFileSync(path, 'utf8'));
      assert.equal(envelope.kind, 'quorvale-protected-vault');
      assert.equal(envelope.kdf.iterations, 600000);
      // The shell's word on where the file went may already follow the sentence.
      await waitForToast(session, /^Encrypted backup downloaded\. Its password is required to restore it\./, exporting);
    });
  });
});
