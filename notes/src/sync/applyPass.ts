// What the workspace keeps of a pass: the merged notes and the state that goes with them.
import { MAX_NOTES } from '../model/limits';
import type { NotebookDocument, Note, SyncState } from '../model/types';
import { mergeSyncResult, mergeSyncState } from './merge';
import type { SyncPassResult } from './syncPass';

export interface PassInput {
  /** The notebook's notes when the pass began (all of them, also when the pass was handed none). */
  atStart: readonly Note[];
  /** The sync state the pass began from. */
  before: SyncState;
}

/**
 * The document with a pass's (possibly partial) result folded in. A merge that would
 * carry the notebook past its limit keeps the notebook as it is, so it stays saveable.
 */
export function applySyncPass(
  current: NotebookDocument,
  input: PassInput,
  result: SyncPassResult,
  finished = true,
): NotebookDocument | null {
  const notes = mergeSyncResult(current.notes, input.atStart, result.notes);
  if (notes.length > MAX_NOTES) return null;
  const syncState = mergeSyncState(input.before, result.state, current.notes, input.atStart, result.notes);
  const lastSynced = finished ? Date.now() : current.settings.lastSynced;
  return { ...current, notes, settings: { ...current.settings, syncState, lastSynced } };
}

export function conflictToast(count: number): string {
  return `${count} conflict ${count === 1 ? 'copy was' : 'copies were'} saved. Both versions are safe.`;
}
