// Folding a pass's result into a notebook that may have changed while it ran.
import type { Note, SyncState } from '../model/types';

/** Edits made during the pass win; an unchanged outcome answers `current` itself. */
export function mergeSyncResult(current: readonly Note[], atStart: readonly Note[], result: readonly Note[]): Note[] {
  const startEdit = new Map(atStart.map((note) => [note.id, note.editId]));
  // The steady case, every few seconds: nothing moved on either side.
  if (
    current.length === atStart.length &&
    result.length === current.length &&
    current.every((note) => startEdit.get(note.id) === note.editId) &&
    result.every((note) => startEdit.get(note.id) === note.editId)
  ) {
    return current as Note[];
  }
  const merged = new Map(result.map((note) => [note.id, note]));
  for (const note of current) {
    if (startEdit.get(note.id) !== note.editId) merged.set(note.id, note);
  }
  if (merged.size === current.length && current.every((note) => merged.get(note.id)?.editId === note.editId)) {
    return current as Note[];
  }
  return [...merged.values()];
}

/**
 * The state to keep with a merge. Where a note edited during the pass replaced one the
 * pass had downloaded, the pass's entry would claim the local text is that remote
 * version, and the next pass would upload over it; the entry from before the pass is
 * kept instead (or none), so the next pass downloads again and makes a conflict copy.
 */
export function mergeSyncState(
  before: SyncState,
  passState: SyncState,
  current: readonly Note[],
  atStart: readonly Note[],
  result: readonly Note[],
): SyncState {
  const startEdit = new Map(atStart.map((note) => [note.id, note.editId]));
  const resultEdit = new Map(result.map((note) => [note.id, note.editId]));
  let versions: SyncState['versions'] | null = null;
  for (const note of current) {
    const passEdit = resultEdit.get(note.id);
    const editedDuringPass = startEdit.get(note.id) !== note.editId;
    const downloaded = passEdit !== undefined && passEdit !== startEdit.get(note.id);
    if (!editedDuringPass || !downloaded || passEdit === note.editId) continue;
    versions ??= { ...passState.versions };
    if (Object.hasOwn(before.versions, note.id)) versions[note.id] = before.versions[note.id];
    else delete versions[note.id];
  }
  return versions ? { ...passState, versions } : passState;
}
