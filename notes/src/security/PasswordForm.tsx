// Turning encryption on, or changing the vault password.

import { LoaderCircle, LockKeyhole } from 'lucide-react';
import { useState } from 'react';
import { PasswordField } from './PasswordField';

export interface PasswordValues {
  current: string;
  next: string;
  confirm: string;
  acknowledged: boolean;
}

interface PasswordFormProps {
  enabled: boolean;
  busy: boolean;
  submit(values: PasswordValues, done: () => void): void;
  cancelChange(): void;
}

export function PasswordForm({ enabled, busy, submit, cancelChange }: PasswordFormProps) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [acknowledged, setAcknowledged] = useState(false);

  const onSubmit = (event: React.FormEvent) => {
    event.preventDefault();
    submit({ current, next, confirm, acknowledged }, () => {
      setCurrent('');
      setNext('');
      setConfirm('');
    });
  };

  return (
    <form onSubmit={onSubmit}>
      {enabled && (
        <PasswordField
          id="current-vault-password"
          label="Current password"
          autoComplete="current-password"
          value={current}
          setValue={setCurrent}
        />
      )}
      <PasswordField
        id="new-vault-password"
        label={enabled ? 'New password' : 'Choose a vault password'}
        autoComplete="new-password"
        minLength={12}
        data-autofocus
        value={next}
        setValue={setNext}
      />
      <PasswordField
        id="confirm-vault-password"
        label="Confirm password"
        autoComplete="new-password"
        minLength={12}
        value={confirm}
        setValue={setConfirm}
      />
      <p className="storage-notice">
        Use a long, unique passphrase. Your password is never stored or sent to the sync server. Each device has its own local vault
        password.
      </p>
      {!enabled && (
        <>
          <p className="storage-notice">
            Local Markdown files will move into an encrypted vault. You can still export readable Markdown when you need it. Existing
            backups, exports, browser storage history, and cloud-drive versions may contain older readable copies.
          </p>
          <label className="security-ack">
            <input type="checkbox" required checked={acknowledged} onChange={(event) => setAcknowledged(event.target.checked)} />I
            understand there is no password reset. Losing my password can make this local notebook unrecoverable.
          </label>
        </>
      )}
      <button type="submit" className="button primary full-width" disabled={busy || (!enabled && !acknowledged)}>
        {busy ? <LoaderCircle size={16} className="spin" /> : <LockKeyhole size={16} />}
        {busy ? 'Protecting your notebook…' : enabled ? 'Change password' : 'Encrypt this device'}
      </button>
      {enabled && (
        <button type="button" className="text-button" onClick={cancelChange}>
          Cancel password change
        </button>
      )}
    </form>
  );
}
