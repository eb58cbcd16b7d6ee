// Answers the native side's close requests for the notebook window.

import { useEffect } from 'react';
import type { CloseGuard } from './closeGuard';
import { notebookBridge } from '../bridge/client';

export function useCloseRequests(guard: CloseGuard): void {
  useEffect(() => {
    const controls = notebookBridge()?.windowControls;
    if (!controls?.onCloseRequest || !controls.finishClose) return;
    const finishClose = controls.finishClose;
    return controls.onCloseRequest(() => {
      void guard.finish().then((saved) => finishClose(saved).catch(() => undefined));
    });
  }, [guard]);
}
