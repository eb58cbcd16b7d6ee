// "vault:notice": a save kept a note file's text aside (changed outside the program, or
// a file in the way); the user is told where it went.

import { useEffect } from 'react';
import type { NotebookStore } from '../store/notebookStore';

export function useSaveNoticeEvent(store: NotebookStore, showToast: (text: string) => void): void {
  useEffect(() => store.onSaveNotices((notices) => showToast(notices.join(' '))), [store, showToast]);
}
