// The update hand-off: confirms a fresh version's health once the notebook is open, and on
// the updates panel's request hands the latest document to the updater, which saves it
// and restarts. Saving stops meanwhile; a refused or failed start resumes it.

import { useEffect, useRef, useState } from 'react';
import type { NotebookDocument } from '../model/types';
import type { NotebookStore } from '../store/notebookStore';
import { INSTALL_UPDATE_EVENT } from '../updates/installEvent';
import type { ShowToast } from './workspaceTypes';

export interface HandoffSession {
  current(): NotebookDocument | null;
  /** Settles once the sticky windows have sent their last edits into the document. */
  flushStickyWindows(): Promise<void>;
  locking(): boolean;
  setSuspended(on: boolean): void;
  showToast: ShowToast;
}

/** Answers whether an update is being installed. */
export function useUpdateHandoff(store: NotebookStore, loaded: boolean, session: HandoffSession): boolean {
  const [installing, setInstalling] = useState(false);
  const readyCalled = useRef(false);
  const inProgress = useRef(false);

  useEffect(() => {
    if (!loaded || readyCalled.current) return;
    readyCalled.current = true;
    store
      .updates()
      ?.ready()
      .catch(() => undefined);
  }, [store, loaded]);

  useEffect(() => {
    const updates = store.updates();
    const resume = () => {
      inProgress.current = false;
      session.setSuspended(false);
      setInstalling(false);
    };
    const onInstall = (event: Event) => {
      event.preventDefault();
      if (inProgress.current || session.locking() || !updates) return;
      inProgress.current = true;
      session.setSuspended(true);
      setInstalling(true);
      // The document handed over is read once the sticky windows' last edits are merged.
      session
        .flushStickyWindows()
        .then(() => updates.install(session.current()))
        .then(
          (status) => {
            if (status.phase === 'installing') return;
            session.showToast(status.message, status.phase === 'error' ? 'failure' : 'done');
            resume();
          },
          () => {
            session.showToast('Could not start the update. Your notes are kept.', 'failure');
            resume();
          },
        );
    };
    window.addEventListener(INSTALL_UPDATE_EVENT, onInstall);
    const stop = updates?.onChanged((status) => {
      if (status.phase === 'error' && inProgress.current) resume();
    });
    return () => {
      window.removeEventListener(INSTALL_UPDATE_EVENT, onInstall);
      stop?.();
    };
  }, [store, session]);

  return installing;
}
