// The sync dialog's body: a plain stand-in until the sync client lands.

import { freeSyncSentence } from '../freeSync';
import type { SyncValues } from '../dialogHostTypes';

export interface SyncDialogProps {
  sync: SyncValues;
  close(): void;
}

export function SyncDialog(_props: SyncDialogProps) {
  return (
    <>
      <p className="dialog-intro">Sync is not available in this version yet.</p>
      <p className="storage-notice">Free sync: {freeSyncSentence()}.</p>
    </>
  );
}
