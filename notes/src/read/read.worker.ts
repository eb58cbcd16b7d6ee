// The read view's worker: parses the stretches of a long note after its first and answers
// each as its HTML tree; a new request replaces what is left of the last. A worker started
// ahead of need is first asked to warm its parser on a sample.

import { warmUp } from './readWarmUp';
import { WARM_UP } from './readWorkers';
import { readInTurn, type StretchRead, type StretchRequest } from './stretchReader';

interface WorkerScope {
  onmessage: ((event: MessageEvent<StretchRequest | typeof WARM_UP>) => void) | null;
  postMessage(message: StretchRead): void;
}

const scope = self as unknown as WorkerScope;
let stop = () => {};

scope.onmessage = ({ data }) => {
  if (data === WARM_UP) return warmUp();
  stop();
  stop = readInTurn(data, (read) => scope.postMessage(read));
};
