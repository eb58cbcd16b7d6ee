// The workspace's one-line notice, cleared after a few seconds or when dismissed.

import { useCallback, useEffect, useRef, useState } from 'react';
import { TOAST_MS } from './workspaceTypes';

export function useToast() {
  const [toast, setToast] = useState('');
  const timer = useRef<number | undefined>(undefined);

  const showToast = useCallback((text: string) => {
    window.clearTimeout(timer.current);
    setToast(text);
    timer.current = window.setTimeout(() => setToast(''), TOAST_MS);
  }, []);

  /** Adds a sentence to the notice on screen (a download's place after "exported"), or shows it alone. */
  const addToast = useCallback((text: string) => {
    window.clearTimeout(timer.current);
    setToast((shown) => (shown === '' ? text : `${shown} ${text}`));
    timer.current = window.setTimeout(() => setToast(''), TOAST_MS);
  }, []);

  const clearToast = useCallback(() => {
    window.clearTimeout(timer.current);
    setToast('');
  }, []);

  useEffect(() => {
    const pending = timer;
    return () => window.clearTimeout(pending.current);
  }, []);

  return { toast, showToast, addToast, clearToast };
}
