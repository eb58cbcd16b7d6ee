// The read view's worker: parses the stretches of a long note after its first and answers
// each as its HTML tree; a new request replaces what is left of the last.

import { readInTurn, type StretchRead, type StretchRequest } from './stretchReader';

interface WorkerScope {
  onmessage: ((event: MessageEvent<StretchRequest>) => void) | null;
  postMessage(message: StretchRead): void;
}

const scope = self as unknown as WorkerScope;
let stop = () => {};

scope.onmessage = (event) => {
  stop();
  stop = readInTurn(event.data, (read) => scope.postMessage(read));
};
