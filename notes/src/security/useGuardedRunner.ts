// One security action at a time: a second is ignored while one runs, a failure shows its
// sentence and the status is read again so the dialog shows the true state.

import { useCallback, useRef, useState } from 'react';
import type { SecurityStatus } from '../bridge/types';
import type { NotebookStore } from '../store/notebookStore';

export const SECURITY_FALLBACK = 'Could not update vault protection.';

export function useGuardedRunner(store: NotebookStore, update: (status: SecurityStatus) => void) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const running = useRef(false);

  const run = useCallback(
    async (action: () => Promise<void>) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setError('');
      try {
        await action();
      } catch (failure) {
        setError(failure instanceof Error ? failure.message || SECURITY_FALLBACK : SECURITY_FALLBACK);
        await store.readSecurityStatus().then(update, () => undefined);
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [store, update],
  );

  return { busy, error, setError, run, isRunning: () => running.current };
}
