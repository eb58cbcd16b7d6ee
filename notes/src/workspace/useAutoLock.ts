// Locks after five idle minutes while encryption is enabled; any input counts as activity,
// and so does whatever the answered `touch` is called for (an edit in a sticky window).

import { useCallback, useEffect, useRef } from 'react';
import { IDLE_CHECK_MS, IDLE_LOCK_MS } from './workspaceTypes';

const ACTIVITY = ['keydown', 'pointerdown', 'pointermove', 'wheel', 'scroll'] as const;

export function useAutoLock(enabled: boolean, lock: () => void): () => void {
  const lastActivity = useRef(0);
  const touch = useCallback(() => {
    lastActivity.current = Date.now();
  }, []);
  useEffect(() => {
    if (!enabled) return;
    touch();
    for (const name of ACTIVITY) window.addEventListener(name, touch, { capture: true, passive: true });
    const timer = window.setInterval(() => {
      if (Date.now() - lastActivity.current >= IDLE_LOCK_MS) lock();
    }, IDLE_CHECK_MS);
    return () => {
      for (const name of ACTIVITY) window.removeEventListener(name, touch, { capture: true });
      window.clearInterval(timer);
    };
  }, [enabled, lock, touch]);
  return touch;
}
