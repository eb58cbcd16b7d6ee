// "Approve a new device": seals this device's kit to a browser waiting to join.

import { Check, LoaderCircle, ShieldCheck } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import type { SyncConnection } from '../../model/types';
import { APPROVAL_NOT_SENT, approveJoinRequest } from '../../sync/approveJoin';

export interface ApproveJoinFormProps {
  sync: SyncConnection;
  notify(text: string): void;
}

export function ApproveJoinForm({ sync, notify }: ApproveJoinFormProps) {
  const [code, setCode] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSending(true);
    setError('');
    try {
      await approveJoinRequest(sync, code);
      setCode('');
      notify('Approved. The new device will connect in a few seconds.');
    } catch (failure) {
      setError(failure instanceof Error ? failure.message : APPROVAL_NOT_SENT);
    } finally {
      setSending(false);
    }
  };

  return (
    <section className="settings-section approve-join">
      <h3>Approve a new device</h3>
      <p>
        In a browser signed in to your account, choose <b>Join your vault</b> in Free sync, then enter the code it shows. Only approve a
        device you are setting up yourself.
      </p>
      <form className="approve-join-form" onSubmit={(event) => void submit(event)}>
        <label className="visually-hidden" htmlFor="join-code">
          Code from the new device
        </label>
        <input
          id="join-code"
          className="text-field join-code"
          placeholder="ABC-123"
          autoComplete="off"
          autoCapitalize="characters"
          spellCheck={false}
          maxLength={12}
          value={code}
          onChange={(event) => setCode(event.target.value)}
        />
        <button type="submit" className="button secondary" disabled={sending || code.trim() === ''}>
          {sending ? <LoaderCircle size={15} className="spin" /> : <Check size={15} />} Approve
        </button>
      </form>
      {error && (
        <p className="error-message" role="alert">
          {error}
        </p>
      )}
      <p className="sign-in-note">
        <ShieldCheck size={13} aria-hidden="true" /> The vault’s key is encrypted so that only that browser can read it.
      </p>
    </section>
  );
}
