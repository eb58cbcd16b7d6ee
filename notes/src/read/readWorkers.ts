// The read view's workers, kept by the main area from note to note: one is started ahead of
// need and waits, so that opening a long note does not wait for a worker to load the parser.

/** What a worker started ahead of need is first asked: to read a sample, warming its parser. */
export const WARM_UP = 'warm-up';

export interface ReadWorkers {
  /** Starts a worker to wait for the next long note, unless one is waiting already. */
  prepare(): void;
  /** A worker to read with, the waiting one where it started well; whoever takes it ends it. */
  take(): Worker;
  /** Ends the waiting worker. */
  close(): void;
}

export const startReadWorker = () => new Worker(new URL('./read.worker.ts', import.meta.url), { type: 'module' });

export function readWorkers(start: () => Worker = startReadWorker): ReadWorkers {
  let waiting: Worker | null = null;
  // A worker whose script failed while it waited has no reader yet to hear of it.
  let failed = false;
  const close = () => {
    waiting?.terminate();
    waiting = null;
  };
  return {
    prepare() {
      if (waiting) return;
      failed = false;
      try {
        waiting = start();
      } catch {
        // Cannot start here: the reader that asks for one then reads on the page.
        return;
      }
      waiting.onerror = (event) => {
        event.preventDefault();
        failed = true;
      };
      waiting.postMessage(WARM_UP);
    },
    take() {
      const ready = waiting && !failed ? waiting : null;
      if (ready) {
        ready.onerror = null;
        waiting = null;
        return ready;
      }
      close();
      return start();
    },
    close,
  };
}
