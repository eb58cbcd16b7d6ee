// Stands before the notebook while the start-up update check runs; a verified update
// installs from here, before any notebook is opened.

import { type ReactNode, useEffect, useRef, useState } from 'react';
import type { UpdateStatus, UpdatesBridge } from '../bridge/types';
import '../theme/updates.css';
import { TitleBar } from './TitleBar';
import { notebookBridge } from '../bridge/client';

export function UpdateGate({ nativeTitleBar, children }: { nativeTitleBar: boolean; children: ReactNode }) {
  const updates = notebookBridge()?.updates;
  const [open, setOpen] = useState(() => !updates?.startup);
  const [installing, setInstalling] = useState(false);
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  const skipped = useRef(false);

  useEffect(() => {
    if (open || !updates) return;
    let gone = false;
    const ignored = () => gone || skipped.current;
    const settle = () => {
      if (!ignored()) setOpen(true);
    };
    const stop = updates.onChanged((next) => {
      if (!gone) setStatus(next);
    });
    startupRequest(updates).then((answer) => {
      if (ignored()) return;
      if (answer?.phase !== 'ready') {
        settle();
        return;
      }
      setInstalling(true);
      updates.install(null).then((result) => {
        if (result.phase !== 'installing') settle();
      }, settle);
    }, settle);
    return () => {
      gone = true;
      stop();
    };
    // The request is made once; later renders never repeat it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  if (open) return <>{children}</>;
  const skip = () => {
    skipped.current = true;
    setOpen(true);
  };
  const line = installing ? 'Opening the verified update…' : (status?.message ?? 'Checking for updates…');
  return (
    <>
      {nativeTitleBar && <TitleBar updates={false} />}
      <main className="startup-updates">
        <section aria-labelledby="startup-update-title">
          <img src="./brand/vellumry-icon.svg" width={48} height={48} alt="" />
          <h1 id="startup-update-title">{installing ? 'Installing Vellumry' : 'Getting Vellumry ready'}</h1>
          <p role="status">{line}</p>
          {status?.phase === 'downloading' && <progress aria-label="Update download" max={100} value={status.progress} />}
          <p className="startup-update-detail">Updates install automatically when you open Vellumry. Your notes are kept.</p>
          <button type="button" className="secondary" disabled={installing} onClick={skip}>
            Open notebook now
          </button>
        </section>
      </main>
    </>
  );
}

let request: Promise<UpdateStatus | null> | null = null;

// The one start-up request of the page, shared by every later look at it.
function startupRequest(updates: UpdatesBridge): Promise<UpdateStatus | null> {
  request ??= updates.startup();
  return request;
}
