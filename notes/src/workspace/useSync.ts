// The workspace's sync: one pass at a time on a schedule, connecting with a kit,
// disconnecting, and cancelling whatever runs when the workspace is suspended.

import { useCallback, useEffect, useRef, useState } from 'react';
import { detachSync } from '../model/settings';
import type { DocumentUpdate, NotebookDocument, SyncState } from '../model/types';
import { applySyncPass, conflictToast } from '../sync/applyPass';
import { parseConnectionKit } from '../sync/kit';
import { runSyncPass, SyncPartialError, SYNC_UNFINISHED, VAULT_TOO_LARGE, type SyncProgress } from '../sync/syncPass';
import { holdAfterFailure, holdAfterStop, mayRunAutomatically, NO_HOLD, SYNC_STOPPED, userPass, type PassHold } from '../sync/passSchedule';
import { errorText } from '../store/notebookStore';
import type { SyncStatus } from '../sync/syncStatus';

export const SYNC_DELAY_MS = 2_000;
export const SYNC_INTERVAL_MS = 30_000;
export const CONNECTED_TOAST = 'This device is connected. Your local notes were kept.';
export const DISCONNECTED_TOAST = 'Sync disconnected. Your local notes are still here, and this device can reconnect to the same vault.';
export const FORGOT_KIT_TOAST = 'Connection kit forgotten on this device.';
export const PARTIAL_CONFLICT_TOAST = 'A conflict copy was preserved. Sync will retry when the connection is ready.';
const CONNECT_FAILED = 'Could not connect this device.';

export interface SyncSession {
  doc: NotebookDocument | null;
  change(update: DocumentUpdate): void;
  current(): NotebookDocument | null;
  isSuspended(): boolean;
  showToast(text: string): void;
}

export interface SyncControls {
  status: SyncStatus;
  error: string;
  action: boolean;
  /** What the running pass is doing; null when none runs. */
  progress: SyncProgress | null;
  /** A pass the user asked for ("Sync now", Ctrl+S). */
  syncNow(): void;
  /** Stops the running pass, keeping what it synced so far. */
  stopSync(): void;
  connectSync(kit: string): Promise<void>;
  disconnect(): void;
  forgetKit(): void;
  /** Aborts the running pass or connect; its answer then changes nothing. */
  cancelSync(): void;
}

const emptyState = (): SyncState => ({ versions: {} });

export function useSync({ doc, change, current, isSuspended, showToast }: SyncSession): SyncControls {
  const [status, setStatus] = useState<SyncStatus>('idle');
  const [error, setError] = useState('');
  const [action, setAction] = useState(false);
  const [progress, setProgress] = useState<SyncProgress | null>(null);
  const running = useRef(false);
  const controller = useRef<AbortController | null>(null);
  // Automatic passes wait while the service asked to, or for a while after the user stopped one.
  const hold = useRef<PassHold>(NO_HOLD);
  const stopped = useRef<AbortController | null>(null);

  const cancelSync = useCallback(() => {
    controller.current?.abort();
    controller.current = null;
  }, []);

  const runPass = useCallback(() => {
    const start = current();
    const connection = start?.settings.sync;
    if (!start || !connection || running.current || isSuspended() || !navigator.onLine) return;
    running.current = true;
    setStatus('busy');
    setError('');
    setProgress(null);
    const abort = new AbortController();
    controller.current = abort;
    const input = { atStart: start.notes, before: start.settings.syncState };
    // Only the same vault takes the result: a disconnect or another kit meanwhile drops it.
    const fold = (result: Parameters<typeof applySyncPass>[2], finished: boolean) => {
      let fitted = true;
      change((doc) => {
        if (doc.settings.sync?.vaultId !== connection.vaultId) return doc;
        const next = applySyncPass(doc, input, result, finished);
        fitted = next !== null;
        return next ?? doc;
      });
      return fitted;
    };
    const byUser = () => stopped.current === abort;
    runSyncPass(start.notes, connection, start.settings.syncState, abort.signal, undefined, (step) => {
      if (!abort.signal.aborted) setProgress(step);
    })
      .then(
        (result) => {
          if (isSuspended() || abort.signal.aborted) return;
          if (!fold(result, true)) {
            setStatus('error');
            setError(VAULT_TOO_LARGE);
            return;
          }
          setStatus('idle');
          if (result.conflicts > 0) showToast(conflictToast(result.conflicts));
        },
        (failure: unknown) => {
          if (isSuspended() || (abort.signal.aborted && !byUser())) return;
          if (failure instanceof SyncPartialError) {
            fold(failure.partial, false);
            if (failure.partial.conflicts > 0) showToast(PARTIAL_CONFLICT_TOAST);
          }
          if (byUser()) {
            setStatus('idle');
            showToast(SYNC_STOPPED);
            return;
          }
          hold.current = holdAfterFailure(failure, hold.current, Date.now());
          setStatus('error');
          setError(errorText(failure, SYNC_UNFINISHED));
        },
      )
      .finally(() => {
        running.current = false;
        setProgress(null);
        if (stopped.current === abort) stopped.current = null;
        if (controller.current === abort) controller.current = null;
      });
  }, [current, change, isSuspended, showToast]);

  const autoSync = useCallback(() => {
    if (mayRunAutomatically(hold.current, Date.now())) runPass();
  }, [runPass]);

  const syncNow = useCallback(() => {
    if (running.current || !current()?.settings.sync) return;
    const asked = userPass(hold.current, Date.now());
    if ('refusal' in asked) {
      setStatus('error');
      setError(asked.refusal);
      return;
    }
    hold.current = asked.hold;
    runPass();
  }, [current, runPass]);

  const stopSync = useCallback(() => {
    const abort = controller.current;
    if (!running.current || !abort) return;
    stopped.current = abort;
    hold.current = holdAfterStop(hold.current, Date.now());
    abort.abort();
  }, []);

  const connectSync = useCallback(
    async (kit: string) => {
      const start = current();
      if (!start) return;
      setAction(true);
      setError('');
      try {
        const connection = parseConnectionKit(kit);
        const abort = new AbortController();
        controller.current = abort;
        // An untouched welcome notebook gives way to the vault's notes instead of joining it.
        const handed = start.settings.pristine ? [] : start.notes;
        // A vault with a note this device cannot take still connects; the dialog names that note.
        let trouble = '';
        const result = await runSyncPass(handed, connection, emptyState(), abort.signal).catch((failure: unknown) => {
          if (!(failure instanceof SyncPartialError && failure.finished)) throw failure;
          trouble = failure.message;
          return failure.partial;
        });
        if (isSuspended() || abort.signal.aborted) return;
        let fitted = true;
        change((doc) => {
          const next = applySyncPass(doc, { atStart: start.notes, before: emptyState() }, result);
          fitted = next !== null;
          if (!next) return doc;
          return {
            ...next,
            settings: { ...next.settings, sync: connection, disconnectedSync: null, pristine: false },
          };
        });
        if (!fitted) {
          setError(VAULT_TOO_LARGE);
          return;
        }
        setStatus(trouble ? 'error' : 'idle');
        setError(trouble);
        showToast(CONNECTED_TOAST);
      } catch (failure) {
        if (!isSuspended()) setError(errorText(failure, CONNECT_FAILED));
      } finally {
        setAction(false);
      }
    },
    [current, change, isSuspended, showToast],
  );

  const disconnect = useCallback(() => {
    cancelSync();
    change((doc) => ({ ...doc, settings: detachSync(doc.settings) }));
    setError('');
    setStatus('idle');
    showToast(DISCONNECTED_TOAST);
  }, [cancelSync, change, showToast]);

  const forgetKit = useCallback(() => {
    change((doc) => ({ ...doc, settings: { ...doc.settings, disconnectedSync: null } }));
    setError('');
    showToast(FORGOT_KIT_TOAST);
  }, [change, showToast]);

  // 2 s after the notes or the connection last changed (also once after loading).
  const notes = doc?.notes;
  const connection = doc?.settings.sync;
  useEffect(() => {
    if (!notes || !connection) return;
    const timer = window.setTimeout(autoSync, SYNC_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [notes, connection, autoSync]);

  // Every 30 s while visible, on focus and when the network comes back.
  useEffect(() => {
    const whenVisible = () => {
      if (document.visibilityState === 'visible') autoSync();
    };
    const interval = window.setInterval(whenVisible, SYNC_INTERVAL_MS);
    window.addEventListener('focus', autoSync);
    window.addEventListener('online', autoSync);
    return () => {
      window.clearInterval(interval);
      window.removeEventListener('focus', autoSync);
      window.removeEventListener('online', autoSync);
    };
  }, [autoSync]);

  useEffect(() => cancelSync, [cancelSync]);

  return { status, error, action, progress, syncNow, stopSync, connectSync, disconnect, forgetKit, cancelSync };
}
