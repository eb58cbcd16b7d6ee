import { describe, expect, it } from 'vitest';
import { readWorkers, WARM_UP } from './readWorkers';

/** A stand-in worker recording what it is asked, able to fail as a script that did not load. */
class FakeWorker {
  onerror: ((event: { preventDefault(): void }) => void) | null = null;
  posted: unknown[] = [];
  ended = false;
  postMessage(message: unknown) {
    this.posted.push(message);
  }
  terminate() {
    this.ended = true;
  }
  failToLoad() {
    this.onerror?.({ preventDefault() {} });
  }
}

function pool() {
  const started: FakeWorker[] = [];
  const workers = readWorkers(() => {
    const worker = new FakeWorker();
    started.push(worker);
    return worker as unknown as Worker;
  });
  return { workers, started };
}

describe('read view workers', () => {
  it('hand over the worker that waited, warmed, and start one only when asked', () => {
    const { workers, started } = pool();
    workers.prepare();
    workers.prepare();
    expect(started).toHaveLength(1);
    expect(started[0].posted).toEqual([WARM_UP]);
    expect(workers.take()).toBe(started[0]);
    // Nothing waits now: the next reader gets a fresh worker, not warmed.
    const fresh = workers.take() as unknown as FakeWorker;
    expect(started).toEqual([started[0], fresh]);
    expect(fresh.posted).toEqual([]);
  });

  it('never hand over a worker whose script failed while it waited', () => {
    const { workers, started } = pool();
    workers.prepare();
    started[0].failToLoad();
    const taken = workers.take();
    expect(started[0].ended).toBe(true);
    expect(taken).toBe(started[1]);
  });

  it('end the waiting worker on close, and start none where workers cannot start', () => {
    const { workers, started } = pool();
    workers.prepare();
    workers.close();
    expect(started[0].ended).toBe(true);

    const none = readWorkers(() => {
      throw new Error('no workers here');
    });
    expect(() => none.prepare()).not.toThrow();
    expect(() => none.take()).toThrow();
  });
});
