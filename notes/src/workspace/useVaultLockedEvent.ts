// "vault:locked": the native side locked an encrypted notebook; nothing more is saved.

import { useEffect } from 'react';
import type { NotebookStore } from '../store/notebookStore';

export function useVaultLockedEvent(store: NotebookStore, onLocked: () => void): void {
  useEffect(() => store.onLocked(onLocked), [store, onLocked]);
}
