/** Where the notebook's sync stands: nothing running, a pass or connect running, or the last one failed. */
export type SyncStatus = 'idle' | 'busy' | 'error';
