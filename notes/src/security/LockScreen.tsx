// The gate around the workspace: asks whether the notebook is encrypted and locked, and
// shows the unlock card while it is.

import { ArrowRight, Download, KeyRound, LoaderCircle, LockKeyhole, ShieldCheck } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import type { SecurityStatus } from '../bridge/types';
import { errorText, type NotebookStore } from '../store/notebookStore';
import '../theme/lock.css';

/** The window's title while the notebook is locked. */
export const LOCKED_TITLE = 'Vellumry — Locked';

export interface LockScreenProps {
  store: NotebookStore;
  children(status: SecurityStatus, setStatus: (status: SecurityStatus) => void, markLocked: () => void): ReactNode;
}

export function LockScreen({ store, children }: LockScreenProps) {
  const [status, setStatus] = useState<SecurityStatus | null>(null);
  const [error, setError] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const busyRef = useRef(false);

  useEffect(() => {
    let alive = true;
    store.readSecurityStatus().then(
      (answer) => {
        if (alive) setStatus(answer);
      },
      (failure: unknown) => {
        if (alive) setError(errorText(failure, 'Could not read the vault status.'));
      },
    );
    return () => {
      alive = false;
    };
  }, [store]);

  const locked = status !== null && status.locked;
  useEffect(() => {
    if (!locked) return;
    document.title = LOCKED_TITLE;
    document.documentElement.classList.remove('vault-page-hidden');
    // A freshly installed version confirms its start even while the notebook stays locked.
    store
      .updates()
      ?.ready()
      .catch(() => undefined);
  }, [locked, store]);

  const markLocked = useCallback(() => {
    setStatus((current) => ({ ...(current ?? { cleanupPending: false, archivedFiles: 0 }), enabled: true, locked: true }));
  }, []);

  const unlock = async (event: React.FormEvent) => {
    event.preventDefault();
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setError('');
    try {
      await store.unlockNotebook(password);
      setPassword('');
      setStatus(await store.readSecurityStatus());
    } catch (failure) {
      setError(failure instanceof Error ? failure.message || 'Could not unlock your notebook.' : 'Could not unlock your notebook.');
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  };

  const saveBackup = () => {
    store.fetchEncryptedBackup().then(
      (envelope) => store.downloadEncryptedBackup(envelope),
      (failure: unknown) => setError(errorText(failure, 'Could not save an encrypted backup.')),
    );
  };

  if (status !== null && !status.locked) return <>{children(status, setStatus, markLocked)}</>;

  const known = status !== null;
  return (
    <main className="vault-gate">
      <div className="vault-gate-brand">
        <img src="./brand/vellumry-icon.svg" width={37} height={37} alt="" />
        <span>
          Vell<strong>umry</strong>
        </span>
      </div>
      <section className="vault-unlock-card">
        <div className="vault-lock-symbol">{known ? <LockKeyhole size={29} /> : <ShieldCheck size={29} />}</div>
        <p className="vault-eyebrow">YOUR PRIVATE SPACE</p>
        <h1>{known ? 'A little privacy for your thoughts.' : 'Opening your space…'}</h1>
        {known && (
          <>
            <p>
              Your notebook is encrypted on this device.
              <br />
              Enter your vault password to make yourself at home.
            </p>
            <form onSubmit={unlock}>
              <label className="field-label" htmlFor="vault-password">
                Vault password
              </label>
              <div className="password-field">
                <KeyRound size={16} />
                <input
                  id="vault-password"
                  type="password"
                  autoFocus
                  autoComplete="current-password"
                  maxLength={1024}
                  required
                  disabled={busy}
                  value={password}
                  onChange={(event) => setPassword(event.target.value)}
                />
              </div>
              <button type="submit" className="button primary full-width" disabled={busy || password === ''}>
                {busy ? <LoaderCircle size={16} className="spin" /> : <LockKeyhole size={16} />}
                {busy ? 'Unlocking…' : 'Unlock notebook'}
                <ArrowRight size={15} />
              </button>
            </form>
            <button type="button" className="unlock-backup" onClick={saveBackup} disabled={busy}>
              <Download size={13} /> Save an encrypted backup
            </button>
          </>
        )}
        {!known && error === '' && <LoaderCircle size={19} className="spin" />}
        {error !== '' && (
          <p className="error-message" role="alert">
            {error}
          </p>
        )}
        {known && (
          <p className="vault-lock-note">
            <ShieldCheck size={14} /> Your password stays on this device. There is no password reset.
          </p>
        )}
        {!known && error !== '' && (
          <button type="button" className="button secondary" onClick={() => window.location.reload()}>
            Try again
          </button>
        )}
      </section>
      <footer className="vault-gate-footer">Your thoughts. Your space.</footer>
    </main>
  );
}
