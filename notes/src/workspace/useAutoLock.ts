// Locks after five idle minutes while encryption is enabled; any input counts as activity.

import { useEffect } from 'react';
import { IDLE_CHECK_MS, IDLE_LOCK_MS } from './workspaceTypes';

const ACTIVITY = ['keydown', 'pointerdown', 'pointermove', 'wheel', 'scroll'] as const;

export function useAutoLock(enabled: boolean, lock: () => void): void {
  useEffect(() => {
    if (!enabled) return;
    let lastActivity = Date.now();
    const touch = () => {
      lastActivity = Date.now();
    };
    for (const name of ACTIVITY) window.addEventListener(name, touch, { capture: true, passive: true });
    const timer = window.setInterval(() => {
      if (Date.now() - lastActivity >= IDLE_LOCK_MS) lock();
    }, IDLE_CHECK_MS);
    return () => {
      for (const name of ACTIVITY) window.removeEventListener(name, touch, { capture: true });
      window.clearInterval(timer);
    };
  }, [enabled, lock]);
}
