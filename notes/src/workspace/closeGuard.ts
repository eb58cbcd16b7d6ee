// The page's side of closing the notebook window. The native side asks before the window
// goes (title bar, window manager, end of session); the page finishes its pending save and
// answers whether everything on screen is on disk.

import { flushEditorInput } from '../lib/pendingInput';

export interface CloseGuard {
  /** While the workspace is shown: its way to finish the pending save. Answers a detach. */
  attach(finish: () => Promise<boolean>): () => void;
  /** Finishes the pending save, once for overlapping requests; true when nothing is lost. */
  finish(): Promise<boolean>;
}

/** `idle` waits for the store's queue: without a workspace, queued tasks still finish. */
export function createCloseGuard(idle: () => Promise<void>): CloseGuard {
  let current: (() => Promise<boolean>) | null = null;
  let running: Promise<boolean> | null = null;
  return {
    attach(finish) {
      current = finish;
      return () => {
        if (current === finish) current = null;
      };
    },
    finish() {
      // The keys the editors have seen are in the document before the last save is made.
      flushEditorInput();
      if (!running) {
        const finish = current;
        const run = async () => {
          if (finish) return finish();
          await idle();
          return true;
        };
        running = run()
          .catch(() => false)
          .finally(() => {
            running = null;
          });
      }
      return running;
    },
  };
}
