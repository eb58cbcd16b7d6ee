// The status subscription every update element shares: one status() answer, then every
// "updates:changed" payload, for the element's lifetime.

import { useEffect, useState } from 'react';
import type { UpdateStatus } from '../bridge/types';
import { notebookBridge } from '../bridge/client';

export function useUpdateStatus(): UpdateStatus | null {
  const [status, setStatus] = useState<UpdateStatus | null>(null);
  useEffect(() => {
    const updates = notebookBridge()?.updates;
    if (!updates) return;
    let alive = true;
    let pushed = false;
    const stop = updates.onChanged((next) => {
      pushed = true;
      if (alive) setStatus(next);
    });
    updates.status().then(
      (first) => {
        // A pushed status is newer than the answer to the first request.
        if (alive && !pushed) setStatus(first);
      },
      () => undefined,
    );
    return () => {
      alive = false;
      stop();
    };
  }, []);
  return status;
}
