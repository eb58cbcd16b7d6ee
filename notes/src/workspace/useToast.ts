// The workspace's one-line notice, cleared after a few seconds or when dismissed. A failure
// is shown as one, so that it never reads as a success.

import { useCallback, useEffect, useRef, useState } from 'react';
import { TOAST_MS, type ToastNotice, type ToastTone } from './workspaceTypes';

const NONE: ToastNotice = { text: '', tone: 'done' };

export function useToast() {
  const [toast, setToast] = useState<ToastNotice>(NONE);
  const timer = useRef<number | undefined>(undefined);

  const showToast = useCallback((text: string, tone: ToastTone = 'done') => {
    window.clearTimeout(timer.current);
    setToast({ text, tone });
    timer.current = window.setTimeout(() => setToast(NONE), TOAST_MS);
  }, []);

  /**
   * Adds a sentence to the notice on screen (a download's place after "exported"), or shows it
   * alone; a failing sentence makes the whole notice a failure.
   */
  const addToast = useCallback((text: string, tone: ToastTone = 'done') => {
    window.clearTimeout(timer.current);
    setToast((shown) =>
      shown.text === '' ? { text, tone } : { text: `${shown.text} ${text}`, tone: tone === 'failure' ? tone : shown.tone },
    );
    timer.current = window.setTimeout(() => setToast(NONE), TOAST_MS);
  }, []);

  const clearToast = useCallback(() => {
    window.clearTimeout(timer.current);
    setToast(NONE);
  }, []);

  useEffect(() => {
    const pending = timer;
    return () => window.clearTimeout(pending.current);
  }, []);

  return { toast, showToast, addToast, clearToast };
}
