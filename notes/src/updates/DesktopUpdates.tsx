// The settings section "Desktop updates": the running version, the update status and
// the check, download and install actions.

import { ArrowDownToLine, RefreshCw, ShieldCheck } from 'lucide-react';
import { useState } from 'react';
import '../theme/updates.css';
import { clockTime } from '../lib/format';
import { ACTION_ERROR, downloadThenInstall, settingsStatusLine, updateBusy } from './updateView';
import { useUpdateStatus } from './useUpdateStatus';
import { notebookBridge } from '../bridge/client';

export function DesktopUpdates({ install }: { install(): Promise<unknown> | void }) {
  const status = useUpdateStatus();
  const [actionError, setActionError] = useState('');
  const [startedHere, setStartedHere] = useState(false);
  /** When a check asked for here last answered. */
  const [checkedAt, setCheckedAt] = useState<string | null>(null);
  const updates = notebookBridge()?.updates;
  if (!updates || !status) return null;
  const busy = updateBusy(status.phase);
  // Nothing here can act on such a copy: one sentence says how it is updated instead.
  if (status.phase === 'unavailable') {
    return (
      <div className="settings-section desktop-updates">
        <h3>Desktop updates</h3>
        <p>Version {status.version}</p>
        <p role="status">{settingsStatusLine(status, '', false)}</p>
      </div>
    );
  }
  const act = (work: () => Promise<unknown>) => {
    setActionError('');
    work().catch(() => setActionError(ACTION_ERROR));
  };
  const check = () =>
    act(async () => {
      setCheckedAt(null);
      await updates.check();
      setCheckedAt(clockTime(Date.now()));
    });
  const download = () =>
    act(async () => {
      setCheckedAt(null);
      setStartedHere(true);
      try {
        await downloadThenInstall(updates, install);
      } finally {
        setStartedHere(false);
      }
    });
  return (
    <div className="settings-section desktop-updates">
      <h3>Desktop updates</h3>
      <p>
        Version {status.version}
        {status.channel === 'dev' && ' · Development channel'}
      </p>
      <p role="status">{settingsStatusLine(status, actionError, startedHere, checkedAt)}</p>
      {status.phase === 'downloading' && <progress aria-label="Update download" max={100} value={status.progress} />}
      <div className="desktop-update-actions">
        <button type="button" className="button secondary" disabled={busy} onClick={check}>
          <RefreshCw size={15} className={status.phase === 'checking' ? 'spinning' : undefined} aria-hidden="true" />
          Check for updates
        </button>
        {status.phase === 'available' && (
          <button type="button" className="button primary" onClick={download}>
            <ArrowDownToLine size={15} aria-hidden="true" />
            Update to {status.availableVersion}
          </button>
        )}
        {status.phase === 'ready' && (
          <button type="button" className="button primary" onClick={() => act(async () => install())}>
            Restart and install
          </button>
        )}
      </div>
      <p className="storage-notice">
        <ShieldCheck size={13} aria-hidden="true" />
        Verified updates install automatically when you open Vellumry. Your notebook stays on this device.
      </p>
    </div>
  );
}
