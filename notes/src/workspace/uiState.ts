// The workspace's UI state as one pure reducer: every panel change is a named action, so a
// change that touches several values (opening a note, a new scope) happens in one step.

import type { UiAction, UiState } from './workspaceTypes';

export const initialUiState: UiState = {
  scope: 'all',
  filter: '',
  sort: 'updated',
  dialog: null,
  dialogFolder: '',
  inspectorShown: true,
  drawerOpen: false,
  notePane: false,
  focusMode: false,
  outlineTab: false,
  noteMenuOpen: false,
  contextTarget: null,
  findBarOpen: false,
  graphMode: null,
  focusRequest: null,
};

function changed(state: UiState, changes: Partial<UiState>): UiState {
  for (const key of Object.keys(changes) as (keyof UiState)[]) {
    if (!Object.is(state[key], changes[key])) return { ...state, ...changes };
  }
  return state;
}

/** Answers the same state object when nothing changes, so that nothing renders again. */
export function uiReducer(state: UiState, action: UiAction): UiState {
  switch (action.type) {
    case 'scope':
      return changed(state, { graphMode: null, scope: action.scope, filter: '', drawerOpen: false, notePane: false });
    case 'filter':
      return changed(state, { filter: action.filter });
    case 'sort':
      return changed(state, { sort: action.sort });
    // Whatever opens over the note menu closes it, so it is not left open behind.
    case 'dialog':
      return changed(state, {
        dialog: action.dialog,
        dialogFolder: action.folder ?? state.dialogFolder,
        noteMenuOpen: action.dialog === null && state.noteMenuOpen,
      });
    case 'search':
      return changed(state, { filter: '', dialog: 'search', noteMenuOpen: false });
    case 'inspector':
      return changed(state, { inspectorShown: action.shown });
    case 'drawer':
      return changed(state, { drawerOpen: action.open });
    case 'note-pane':
      return changed(state, { notePane: action.shown });
    case 'back-to-notes':
      return changed(state, { notePane: false, focusMode: false });
    case 'focus-mode':
      return changed(state, { focusMode: action.on ?? !state.focusMode });
    case 'outline-tab':
      return changed(state, { outlineTab: action.on });
    case 'note-menu':
      return changed(state, { noteMenuOpen: action.open });
    case 'context':
      return changed(state, { contextTarget: action.target, noteMenuOpen: action.target === null && state.noteMenuOpen });
    case 'find-bar':
      return changed(state, { findBarOpen: action.open, noteMenuOpen: !action.open && state.noteMenuOpen });
    case 'graph':
      return changed(state, { graphMode: action.mode });
    case 'toggle-graph':
      return changed(state, { graphMode: state.graphMode === null ? 'all' : null, notePane: true, drawerOpen: false });
    case 'local-graph':
      return changed(state, { graphMode: 'local', notePane: true });
    case 'graph-stay':
      return changed(state, { scope: 'all', filter: '' });
    case 'note-opened':
      return changed(state, { graphMode: null, noteMenuOpen: false, notePane: true });
    case 'note-created':
      return changed(state, {
        filter: '',
        scope: `folder:${action.folder}`,
        notePane: true,
        drawerOpen: false,
        dialog: null,
        focusRequest: { kind: 'title' },
      });
    case 'note-duplicated':
      return changed(state, { scope: 'all', filter: '' });
    case 'rename':
      return changed(state, { focusMode: false, focusRequest: { kind: 'title' } });
    case 'selection-changed':
      return changed(state, { findBarOpen: false });
    case 'request-focus':
      return changed(state, { focusRequest: action.request, noteMenuOpen: false });
    case 'focus-done':
      return state.focusRequest === action.request ? { ...state, focusRequest: null } : state;
  }
}

/** The folder a new note goes to: the open folder's, or "Notes". */
export function folderOfScope(scope: string): string {
  return scope.startsWith('folder:') ? scope.slice('folder:'.length) : 'Notes';
}
