// The password of a chosen encrypted backup, before its notes are imported.

import { Download, LoaderCircle } from 'lucide-react';
import { PasswordField } from './PasswordField';

interface BackupImportFormProps {
  password: string;
  setPassword(password: string): void;
  busy: boolean;
  submit(): void;
  cancel(): void;
}

export function BackupImportForm({ password, setPassword, busy, submit, cancel }: BackupImportFormProps) {
  return (
    <form
      onSubmit={(event) => {
        event.preventDefault();
        submit();
      }}
    >
      <p className="dialog-intro">
        Import notes from this encrypted backup. Existing notes and the current sync connection stay in place. Different versions of the
        same note become restored copies.
      </p>
      <PasswordField
        id="backup-password"
        label="Backup password"
        autoComplete="off"
        data-autofocus
        autoFocus
        disabled={busy}
        value={password}
        setValue={setPassword}
      />
      <button type="submit" className="button primary full-width" disabled={busy}>
        {busy ? <LoaderCircle size={16} className="spin" /> : <Download size={16} />}
        Import notes
      </button>
      <button type="button" className="text-button" onClick={cancel}>
        Cancel import
      </button>
    </form>
  );
}
