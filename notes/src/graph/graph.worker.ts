// The graph worker: runs the layout simulation for large graphs off the page's thread.
// `init` builds the simulation; every later `step` is answered with the new positions,
// their buffer transferred back.

import type { InitMessage, StepMessage } from './graphTypes';
import { Simulation } from './simulation';

interface WorkerScope {
  onmessage: ((event: MessageEvent<InitMessage | StepMessage>) => void) | null;
  postMessage(message: unknown, transfer: Transferable[]): void;
}

const scope = self as unknown as WorkerScope;
let simulation: Simulation | null = null;

scope.onmessage = (event) => {
  const message = event.data;
  if (message.type === 'init') {
    simulation = new Simulation(message.data);
  } else if (message.type === 'step' && simulation) {
    const answer = simulation.step(message);
    scope.postMessage(answer, [answer.positions.buffer]);
  }
};
