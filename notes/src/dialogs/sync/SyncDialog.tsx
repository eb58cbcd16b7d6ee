// "Your notes, everywhere": the connected layout (sync now, approve a device, the kit,
// disconnect) or the ways to connect (reconnect, browser sign-in, a pasted kit).

import { Cloud, Copy, FileText, Link2, LoaderCircle, Monitor, RefreshCw, ShieldCheck } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { formatConnectionKit, KIT_TOO_LONG, MAX_KIT_LENGTH } from '../../sync/kit';
import { progressText } from '../../sync/passSchedule';
import { freeSyncSentence } from '../freeSync';
import type { SyncValues } from '../dialogHostTypes';
import { ApproveJoinForm } from './ApproveJoinForm';
import { SignInPanel } from './SignInPanel';
import '../../theme/sync.css';

export interface SyncDialogProps {
  sync: SyncValues;
  close(): void;
}

function ConnectedLayout({ sync }: { sync: SyncValues }) {
  const connection = sync.connection!;
  const kit = formatConnectionKit(connection);
  const copyKit = () => {
    navigator.clipboard
      .writeText(kit)
      .then(() => sync.notify('Connection kit copied. Keep it somewhere safe.'))
      .catch(() => sync.notify('Select the kit above and copy it manually.'));
  };
  return (
    <>
      <div className="connected-banner">
        <ShieldCheck size={20} />
        <div>
          <strong>Connected to your sync vault</strong>
          <small>
            {sync.lastSynced === null ? 'Ready for your first sync' : `Last synced ${new Date(sync.lastSynced).toLocaleString()}`}
          </small>
        </div>
        <span className="status-dot" />
      </div>
      <button type="button" className="button primary full-width" disabled={sync.status === 'busy'} onClick={sync.syncNow}>
        <RefreshCw size={16} className={sync.status === 'busy' ? 'spin' : undefined} /> Sync now
      </button>
      {sync.status === 'busy' && (
        <div className="sync-progress">
          <p role="status" aria-live="polite">
            {progressText(sync.progress)}
          </p>
          <button type="button" className="text-button stop-sync" onClick={sync.stopSync}>
            Stop syncing
          </button>
        </div>
      )}
      <ApproveJoinForm sync={connection} notify={sync.notify} />
      <section className="settings-section kit-section">
        <h3>Connect another device</h3>
        <p>Keep this kit private. It gives access to your notes, including the key that decrypts them.</p>
        <label className="field-label" htmlFor="connection-kit">
          Connection kit
        </label>
        <textarea
          id="connection-kit"
          className="text-field kit-field connection-kit"
          readOnly
          value={kit}
          onFocus={(event) => event.currentTarget.select()}
        />
        <div className="kit-actions">
          <button type="button" className="button secondary" onClick={copyKit}>
            <Copy size={15} /> Copy connection kit
          </button>
          <button type="button" className="text-button danger disconnect" onClick={sync.disconnect}>
            Disconnect this device
          </button>
        </div>
      </section>
    </>
  );
}

function ConnectLayout({ sync }: { sync: SyncValues }) {
  const [pasted, setPasted] = useState('');
  const [tooLong, setTooLong] = useState(false);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    void sync.connect(pasted);
  };
  // A text longer than any kit is refused by its length alone, before the field holds it:
  // a field laid out around a megabyte kept the window busy for half a minute.
  const paste = (text: string) => {
    const refused = text.length > MAX_KIT_LENGTH;
    setTooLong(refused);
    setPasted(refused ? '' : text);
  };
  const disconnected = sync.disconnectedSync;
  return (
    <>
      {disconnected && (
        <>
          <section className="settings-section reconnect-section">
            <h3>Reconnect this device</h3>
            <p>
              This device was disconnected from its sync vault. Reconnecting rejoins the same vault: your local notes are kept, and any note
              changed in both places is saved as a conflict copy.
            </p>
            <button
              type="button"
              className="button primary full-width"
              disabled={sync.busy}
              onClick={() => void sync.connect(formatConnectionKit(disconnected))}
            >
              {sync.busy ? <LoaderCircle size={16} className="spin" /> : <RefreshCw size={16} />} Reconnect to my vault
            </button>
            <button type="button" className="text-button danger" disabled={sync.busy} onClick={sync.forgetKit}>
              Forget this connection kit
            </button>
          </section>
          <div className="or-divider">or use a different vault</div>
        </>
      )}
      {sync.deviceLink && (
        <SignInPanel deviceLink={sync.deviceLink} connect={sync.connect} connecting={sync.busy} dialogError={sync.error} />
      )}
      <div className="or-divider">or paste a connection kit</div>
      <form className="paste-kit-form" onSubmit={submit}>
        <label className="field-label" htmlFor="paste-kit">
          Connection kit from another device
        </label>
        <textarea
          id="paste-kit"
          className="text-field kit-field paste-kit"
          required
          placeholder="qn1.…"
          value={pasted}
          onChange={(event) => paste(event.target.value)}
        />
        {tooLong && (
          <p className="error-message" role="alert">
            {KIT_TOO_LONG}
          </p>
        )}
        <button type="submit" className="button secondary full-width" disabled={sync.busy || pasted.trim() === ''}>
          <Link2 size={15} /> Connect this device
        </button>
      </form>
    </>
  );
}

export function SyncDialog({ sync }: SyncDialogProps) {
  return (
    <div className="sync-dialog">
      <div className="sync-dialog-intro">
        <div className="sync-illustration" aria-hidden="true">
          <Monitor size={30} />
          <span>
            ····
            <Cloud size={24} />
            ····
          </span>
          <FileText size={27} />
        </div>
        <p>
          A thought on your desktop. A thought on the go.
          <br />
          Keep them together with free, encrypted sync.
        </p>
      </div>
      {sync.connection ? <ConnectedLayout sync={sync} /> : <ConnectLayout sync={sync} />}
      {sync.error && (
        <p className="error-message" role="alert">
          {sync.error}
        </p>
      )}
      <p className="sync-privacy">
        <ShieldCheck size={14} /> Encrypted before upload. Available offline. No subscription.
      </p>
      <p className="storage-notice">Free sync: {freeSyncSentence()}. Revoking old kits disconnects every other device.</p>
    </div>
  );
}
