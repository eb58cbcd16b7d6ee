// "A little privacy for your thoughts": turn encryption on, change the password, lock,
// back up, import from a backup, export the archived originals and finish the cleanup.

import { Download, KeyRound, LockKeyhole, ShieldCheck } from 'lucide-react';
import { useCallback, useRef, useState } from 'react';
import type { SecurityStatus } from '../bridge/types';
import { DialogShell } from '../ui/DialogShell';
import { SettingsRow } from '../ui/SettingsRow';
import { offerDownload } from '../lib/download';
import type { Note, NotebookDocument } from '../model/types';
import type { NotebookStore } from '../store/notebookStore';
import { BackupImportForm } from './BackupImportForm';
import { openEnvelopeWithPassword } from './envelope';
import { originalsArchive } from './originalsArchive';
import { PasswordForm, type PasswordValues } from './PasswordForm';
import { backupNotes } from './restoredCopies';
import { useGuardedRunner } from './useGuardedRunner';
import '../theme/lock.css';

export const MAX_BACKUP_BYTES = 200_000_000;
export const ORIGINALS_NAME = 'Vellumry - readable migration originals.zip';

export interface SecurityDialogProps {
  store: NotebookStore;
  security: SecurityStatus;
  current(): NotebookDocument | null;
  update(status: SecurityStatus): void;
  lock(): void;
  close(): void;
  notify(text: string): void;
  importNotes(notes: readonly Note[]): void;
}

function intro(security: SecurityStatus): [string, string] {
  if (security.cleanupPending) {
    return ['Finish protecting your notebook', 'The encrypted vault is saved. Some older readable originals still need cleanup.'];
  }
  if (security.enabled) {
    return ['Your notebook is encrypted', 'Notes, settings, sync keys, and recovery copies are encrypted at rest.'];
  }
  return ['Protect this device with a password', 'Keep your local notebook private, even when the app is closed.'];
}

export function SecurityDialog({ store, security, current, update, lock, close, notify, importNotes }: SecurityDialogProps) {
  const { busy, error, run, isRunning } = useGuardedRunner(store, update);
  const [changing, setChanging] = useState(false);
  const [backup, setBackup] = useState<unknown>(undefined);
  const [backupPassword, setBackupPassword] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);

  const saveFirst = useCallback(async (): Promise<NotebookDocument> => {
    const doc = current();
    if (!doc) throw new Error('Unlock your notebook first.');
    await store.saveNotebook(doc.notes, doc.settings);
    return doc;
  }, [current, store]);

  const submitPassword = (values: PasswordValues, done: () => void) =>
    run(async () => {
      if (values.next !== values.confirm) throw new Error('The passwords do not match.');
      if (!security.enabled && !values.acknowledged) {
        throw new Error('Confirm that you understand password recovery before continuing.');
      }
      if (security.enabled) {
        await store.changeVaultPassword(values.current, values.next);
        update(await store.readSecurityStatus());
        notify('Vault password changed on this device. Older backups still use their original password.');
      } else {
        const doc = await saveFirst();
        update(await store.enableVaultEncryption(values.next, doc));
        notify('Local notebook encryption enabled. Keep your password safe.');
      }
      done();
      setChanging(false);
    });

  const exportBackup = () =>
    run(async () => {
      await saveFirst();
      store.downloadEncryptedBackup(await store.fetchEncryptedBackup());
      notify('Encrypted backup downloaded. Its password is required to restore it.');
    });

  const chooseBackup = (event: React.ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    void run(async () => {
      if (file.size > MAX_BACKUP_BYTES) throw new Error('This backup is too large to import.');
      const parsed: unknown = JSON.parse(await file.text());
      setBackup(parsed);
      setBackupPassword('');
    });
  };

  const importBackup = () =>
    run(async () => {
      const payload = await openEnvelopeWithPassword(backup, backupPassword);
      const notes = backupNotes(payload, current()?.notes.length ?? 0);
      importNotes(notes);
      setBackup(undefined);
      setBackupPassword('');
      notify('Backup notes imported. Existing notes and your sync connection were kept.');
    });

  const exportOriginals = () =>
    run(async () => {
      const entries = (await store.fetchMigrationArchive()) ?? [];
      offerDownload(ORIGINALS_NAME, originalsArchive(entries) as Uint8Array<ArrayBuffer>, 'application/zip');
      notify('Readable originals exported. This ZIP is not encrypted.');
    });

  const cleanup = () =>
    run(async () => {
      const status = await store.cleanupVault();
      update(status);
      if (!status.cleanupPending) notify('All managed readable originals have been removed.');
    });

  const [heading, text] = intro(security);
  return (
    <DialogShell
      title="A little privacy for your thoughts"
      close={() => {
        if (!isRunning()) close();
      }}
    >
      <input
        ref={fileInput}
        type="file"
        className="visually-hidden"
        tabIndex={-1}
        accept=".qnotes,application/json"
        aria-label="Import encrypted backup file"
        onChange={chooseBackup}
      />
      <div className="security-intro">
        <span className="security-symbol">
          <ShieldCheck size={26} />
        </span>
        <div>
          <h3>{heading}</h3>
          <p>{text}</p>
        </div>
      </div>
      {backup !== undefined ? (
        <BackupImportForm
          password={backupPassword}
          setPassword={setBackupPassword}
          busy={busy}
          submit={importBackup}
          cancel={() => {
            setBackup(undefined);
            setBackupPassword('');
          }}
        />
      ) : security.enabled && !changing ? (
        <>
          <div className="security-details">
            <p>
              <ShieldCheck size={15} /> AES-256-GCM local encryption
            </p>
            <p>
              <LockKeyhole size={15} /> Locks after 5 minutes without activity
            </p>
            <p>
              <KeyRound size={15} /> Password required when reopening
            </p>
          </div>
          <button type="button" className="button primary full-width" onClick={lock}>
            <LockKeyhole size={15} /> Lock notebook now
          </button>
          <div className="settings-section">
            <SettingsRow
              icon={<KeyRound size={18} />}
              title="Change vault password"
              small="Requires your current password"
              onClick={() => setChanging(true)}
              disabled={busy}
            />
            <SettingsRow
              icon={<Download size={18} />}
              title="Export encrypted backup"
              small="Includes your notes, settings, and migration archive"
              onClick={() => void exportBackup()}
              disabled={busy}
            />
            <SettingsRow
              icon={<Download size={18} />}
              title="Import notes from encrypted backup"
              small="Existing notes and your sync connection are kept"
              onClick={() => fileInput.current?.click()}
              disabled={busy}
            />
            {security.archivedFiles > 0 && (
              <SettingsRow
                icon={<Download size={18} />}
                title="Export migration originals (decrypted)"
                small={`${security.archivedFiles} original files preserved before encryption`}
                onClick={() => void exportOriginals()}
                disabled={busy}
              />
            )}
          </div>
          {security.cleanupPending && (
            <div className="security-cleanup" role="alert">
              <p>
                The encrypted vault is saved, but some old readable files remain. Close external editors, then finish removing those copies.
              </p>
              <button type="button" className="button secondary" onClick={() => void cleanup()}>
                Finish encryption cleanup
              </button>
            </div>
          )}
        </>
      ) : (
        <PasswordForm
          enabled={security.enabled}
          busy={busy}
          submit={(values, done) => void submitPassword(values, done)}
          cancelChange={() => setChanging(false)}
        />
      )}
      {error !== '' && (
        <p className="error-message" role="alert">
          {error}
        </p>
      )}
    </DialogShell>
  );
}
