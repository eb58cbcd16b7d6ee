// The password of a chosen encrypted backup, before its notes are imported.

import { Download, LoaderCircle } from 'lucide-react';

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
      <label className="field-label" htmlFor="backup-password">
        Backup password
      </label>
      <input
        id="backup-password"
        className="text-field"
        type="password"
        autoComplete="off"
        maxLength={1024}
        required
        data-autofocus
        autoFocus
        disabled={busy}
        value={password}
        onChange={(event) => setPassword(event.target.value)}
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
