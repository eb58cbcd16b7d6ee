// "Sign in with your browser": starts a device link, shows its confirmation code while
// the browser approves, and connects with the kit that comes back.

import { ArrowRight, ExternalLink, Globe, LoaderCircle } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { DeviceLinkBridge } from '../../bridge/types';
import { errorText } from '../../store/notebookStore';

export const ACCOUNT_HOST = 'accounts.vellumry.app';
const SIGN_IN_FALLBACK = 'Signing in could not finish. You can paste a connection kit instead.';

export interface SignInPanelProps {
  deviceLink: DeviceLinkBridge;
  connect(kit: string): Promise<void> | void;
  connecting: boolean;
  /** The dialog's own error: a new one supersedes this panel's older sign-in failure. */
  dialogError?: string;
}

/** "51S-JMX" read out as "Confirmation code 5 1 S - J M X". */
export const codeLabel = (code: string) => `Confirmation code ${[...code].join(' ')}`;

export function SignInPanel({ deviceLink, connect, connecting, dialogError = '' }: SignInPanelProps) {
  const [code, setCode] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [error, setError] = useState('');
  // Every start, cancel and unmount moves it; an answer for an older attempt is dropped.
  const attempt = useRef(0);
  const link = useRef(deviceLink);

  // A newer failure of the dialog's (a pasted kit, a connection) supersedes an old sign-in
  // failure, so the two never stand side by side.
  const [shownDialogError, setShownDialogError] = useState(dialogError);
  if (dialogError !== shownDialogError) {
    setShownDialogError(dialogError);
    if (dialogError) setError('');
  }

  useEffect(
    () => () => {
      attempt.current += 1;
      link.current.cancel().catch(() => undefined);
    },
    [],
  );

  const start = async () => {
    const mine = ++attempt.current;
    setStarting(true);
    setError('');
    setCode(null);
    try {
      const started = await deviceLink.start();
      if (attempt.current !== mine) return;
      setCode(started.code);
      setStarting(false);
      const kit = await deviceLink.wait();
      if (attempt.current !== mine) return;
      setCode(null);
      await connect(kit);
    } catch (failure) {
      if (attempt.current !== mine) return;
      setCode(null);
      setError(errorText(failure, SIGN_IN_FALLBACK));
    } finally {
      if (attempt.current === mine) setStarting(false);
    }
  };

  const reopen = () => {
    deviceLink.reopen().catch((failure: unknown) => setError(errorText(failure, 'Could not open your browser.')));
  };

  const cancel = () => {
    attempt.current += 1;
    setCode(null);
    setStarting(false);
    deviceLink.cancel().catch(() => undefined);
  };

  const busy = starting || connecting;
  return (
    <div className="sign-in-panel">
      {code === null ? (
        <>
          <button type="button" className="button primary full-width" disabled={busy} onClick={() => void start()}>
            {busy ? <LoaderCircle size={16} className="spin" /> : <Globe size={16} />}
            {connecting ? 'Connecting…' : 'Sign in with your browser'}
            <ArrowRight size={15} />
          </button>
          <p className="sign-in-note">
            Opens {ACCOUNT_HOST} in your browser, where you sign in and approve this computer. Vellumry for Linux never asks for your
            account password.
          </p>
        </>
      ) : (
        <div className="link-waiting" role="status" aria-live="polite">
          <p className="link-status">Approve this computer in your browser. Check that the page shows this code:</p>
          <p className="link-code" aria-label={codeLabel(code)}>
            {code}
          </p>
          <p className="link-status">
            <LoaderCircle size={15} className="spin" aria-hidden="true" /> Waiting for approval…
          </p>
          <div className="dialog-actions">
            <button type="button" className="button secondary" onClick={reopen}>
              <ExternalLink size={15} /> Open the page again
            </button>
            <button type="button" className="button secondary" onClick={cancel}>
              Cancel
            </button>
          </div>
        </div>
      )}
      {error && (
        <p className="error-message" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
