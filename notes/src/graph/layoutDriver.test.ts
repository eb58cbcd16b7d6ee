import { describe, expect, it } from 'vitest';
import { DEFAULT_PHYSICS, type Graph, type InitMessage, type StepAnswer, type StepMessage } from './graphTypes';
import { seedPosition } from './layout';
import { LayoutDriver, type WorkerLike } from './layoutDriver';
import { Simulation } from './simulation';

function chain(count: number): Graph {
  const nodes = Array.from({ length: count }, (_, i) => ({
    id: String(i),
    title: '',
    kind: 'note' as const,
    group: '',
    degree: 0,
    ...seedPosition(i),
    vx: 0,
    vy: 0,
    fixed: false,
  }));
  const links = nodes.slice(1).map((_, i) => ({ source: i, target: i + 1 }));
  for (const { source, target } of links) {
    nodes[source].degree++;
    nodes[target].degree++;
  }
  return { nodes, links, truncated: 0 };
}

/** A worker that keeps what it is sent and answers only when told to, like the real one. */
class FakeWorker implements WorkerLike {
  onmessage: WorkerLike['onmessage'] = null;
  onerror: WorkerLike['onerror'] = null;
  onmessageerror: WorkerLike['onmessageerror'] = null;
  sent: (InitMessage | StepMessage)[] = [];
  terminated = false;
  private simulation: Simulation | null = null;

  postMessage(message: InitMessage | StepMessage): void {
    this.sent.push(message);
    if (message.type === 'init') this.simulation = new Simulation(message.data);
  }
  terminate(): void {
    this.terminated = true;
  }
  steps(): StepMessage[] {
    return this.sent.filter((message): message is StepMessage => message.type === 'step');
  }
  private answered = 0;
  /** Answers the step that is out, if any. */
  answerPending(): void {
    if (this.steps().length > this.answered) this.answer();
  }
  /** Runs the last step and hands the answer back. */
  answer(): StepAnswer {
    this.answered = this.steps().length;
    const answer = this.simulation!.step(this.steps().at(-1)!);
    this.onmessage?.({ data: answer } as MessageEvent<StepAnswer>);
    return answer;
  }
  fail(): void {
    this.onerror?.(new Event('error', { cancelable: true }) as ErrorEvent);
  }
}

function setup(count: number) {
  const graph = chain(count);
  const workers: FakeWorker[] = [];
  let wakes = 0;
  const driver = new LayoutDriver(
    graph,
    DEFAULT_PHYSICS,
    () => wakes++,
    () => {
      const worker = new FakeWorker();
      workers.push(worker);
      return worker;
    },
  );
  return { graph, driver, workers, wakes: () => wakes };
}

const frame = 1000 / 60;

describe('layout driver', () => {
  it('keeps 400 nodes on the page and sends 401 to a worker, one step at a time', () => {
    expect(setup(400).workers).toHaveLength(0);
    const { driver, workers } = setup(401);
    expect(workers).toHaveLength(1);
    const [worker] = workers;
    expect(worker.sent[0].type).toBe('init');
    driver.advance(0);
    driver.advance(frame);
    driver.advance(2 * frame);
    expect(worker.steps()).toHaveLength(1);
    worker.answer();
    driver.advance(3 * frame);
    expect(worker.steps()).toHaveLength(2);
    expect(driver.inWorker).toBe(true);
  });

  it('falls back to the page when the worker fails or cannot be made, and keeps moving', () => {
    const { graph, driver, workers, wakes } = setup(401);
    driver.advance(0);
    workers[0].fail();
    expect(workers[0].terminated).toBe(true);
    expect(driver.inWorker).toBe(false);
    expect(wakes()).toBeGreaterThan(0);
    const before = graph.nodes[5].x;
    for (let t = 1; t < 10; t++) driver.advance(t * frame);
    expect(graph.nodes[5].x).not.toBe(before);

    const broken = new LayoutDriver(
      chain(401),
      DEFAULT_PHYSICS,
      () => {},
      () => {
        throw new Error('no workers here');
      },
    );
    expect(broken.inWorker).toBe(false);
    expect(broken.active).toBe(true);
  });

  it('ignores answers after disposal and never moves a held node with a late answer', () => {
    const { graph, driver, workers } = setup(401);
    const [worker] = workers;
    driver.advance(0);
    driver.drag(3, 500, 500);
    const answer = worker.answer();
    expect(answer.pinned).toBeNull();
    for (let t = 1; t < 5; t++) driver.advance(t * frame);
    expect([graph.nodes[3].x, graph.nodes[3].y]).toEqual([500, 500]);

    driver.dispose();
    const x = graph.nodes[10].x;
    worker.answer();
    driver.advance(100 * frame);
    expect(graph.nodes[10].x).toBe(x);
    expect(driver.active).toBe(false);
  });

  it('comes to rest after exactly 274 steps, then only until the nodes reach their targets', () => {
    const { driver, workers } = setup(401);
    const [worker] = workers;
    let now = 0;
    for (let i = 0; i < 400; i++) {
      driver.advance(now);
      worker.answerPending();
      now += frame;
    }
    expect(worker.steps()).toHaveLength(274);
    expect(worker.steps().at(-1)!.alpha).toBeCloseTo(0.98 ** 273, 9);
    while (driver.active && now < 60_000) {
      driver.advance(now);
      now += frame;
    }
    expect(driver.active).toBe(false);
  });

  it('warms the layout for physics changes (0.7), a held drag (0.6) and a release (0.4)', () => {
    const { driver, workers } = setup(401);
    const [worker] = workers;
    let now = 0;
    for (let i = 0; i < 300; i++, now += frame) {
      driver.advance(now);
      worker.answerPending();
    }
    driver.setPhysics({ ...DEFAULT_PHYSICS, distance: 200 });
    driver.advance(now);
    expect(worker.steps().at(-1)).toMatchObject({ alpha: 0.7, physics: { distance: 200 } });
    worker.answer();
    driver.drag(0, 1, 2);
    for (let i = 0; i < 300; i++) {
      now += frame;
      driver.advance(now);
      worker.answerPending();
    }
    expect(worker.steps().at(-1)).toMatchObject({ alpha: 0.6, pin: { index: 0, x: 1, y: 2 } });
    driver.releaseDrag();
    now += frame;
    driver.advance(now);
    expect(worker.steps().at(-1)).toMatchObject({ alpha: 0.4, pin: null, release: { index: 0, x: 1, y: 2 } });
  });
});
