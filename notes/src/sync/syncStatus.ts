/** Where the notebook's sync stands: nothing running, a pass running, or the last pass failed. */
export type SyncStatus = 'idle' | 'busy' | 'error';
