import { describe, expect, it } from 'vitest';
import { folderOfScope, initialUiState, uiReducer } from './uiState';
import type { UiAction, UiState } from './workspaceTypes';

const busy: UiState = {
  ...initialUiState,
  scope: 'tag:plan',
  filter: 'word',
  drawerOpen: true,
  notePane: true,
  noteMenuOpen: true,
  graphMode: 'local',
  dialog: 'sync',
  focusMode: true,
  findBarOpen: true,
};

describe('UI reducer', () => {
  it.each<[string, UiState, UiAction, Partial<UiState>]>([
    [
      'a new scope clears the filter, the graph, the drawer and the note pane',
      busy,
      { type: 'scope', scope: 'folder:Work' },
      { scope: 'folder:Work', filter: '', graphMode: null, drawerOpen: false, notePane: false },
    ],
    ['search opens its dialog with an empty filter', busy, { type: 'search' }, { filter: '', dialog: 'search', noteMenuOpen: false }],
    ['a dialog closes the note menu', busy, { type: 'dialog', dialog: 'settings' }, { dialog: 'settings', noteMenuOpen: false }],
    ['closing a dialog leaves the note menu as it is', busy, { type: 'dialog', dialog: null }, { dialog: null }],
    [
      'the context menu closes the note menu',
      busy,
      { type: 'context', target: { kind: 'folder', id: 'Work', position: { x: 1, y: 2 } } },
      { contextTarget: { kind: 'folder', id: 'Work', position: { x: 1, y: 2 } }, noteMenuOpen: false },
    ],
    [
      'the find bar closes the note menu',
      { ...busy, findBarOpen: false },
      { type: 'find-bar', open: true },
      { findBarOpen: true, noteMenuOpen: false },
    ],
    [
      "the source editor's find closes the note menu",
      busy,
      { type: 'request-focus', request: { kind: 'find', query: '', replace: false } },
      { focusRequest: { kind: 'find', query: '', replace: false }, noteMenuOpen: false },
    ],
    [
      'the graph toggles off from the navigation and shows the note pane',
      { ...busy, notePane: false },
      { type: 'toggle-graph' },
      { graphMode: null, notePane: true, drawerOpen: false },
    ],
    ['the graph toggles on', initialUiState, { type: 'toggle-graph' }, { graphMode: 'all', notePane: true }],
    ['the local graph shows the note pane', initialUiState, { type: 'local-graph' }, { graphMode: 'local', notePane: true }],
    [
      'staying in the graph on a note lists every note',
      busy,
      { type: 'graph-stay' },
      { graphMode: 'local', scope: 'all', filter: '', notePane: true },
    ],
    [
      'opening a note leaves the graph and closes the note menu',
      busy,
      { type: 'note-opened' },
      { graphMode: null, noteMenuOpen: false, notePane: true, scope: 'tag:plan' },
    ],
    [
      'a new note opens its folder, closes the dialog and asks for its title',
      busy,
      { type: 'note-created', folder: 'Ideas' },
      { scope: 'folder:Ideas', filter: '', notePane: true, drawerOpen: false, dialog: null, focusRequest: { kind: 'title' } },
    ],
    ['a duplicate is shown among all notes', busy, { type: 'note-duplicated' }, { scope: 'all', filter: '' }],
    ['rename leaves focus mode and asks for the title', busy, { type: 'rename' }, { focusMode: false, focusRequest: { kind: 'title' } }],
    ['focus mode toggles without a value', busy, { type: 'focus-mode' }, { focusMode: false }],
    ['back to the notes leaves the note pane and focus mode', busy, { type: 'back-to-notes' }, { notePane: false, focusMode: false }],
    ['a new selection closes the find bar', busy, { type: 'selection-changed' }, { findBarOpen: false }],
  ])('%s', (_, state, action, expected) => {
    // Frozen: a reducer that changed its input would throw.
    expect(uiReducer(Object.freeze({ ...state }), action)).toEqual({ ...state, ...expected });
  });

  it('answers the same state when nothing changes, so no panel renders again', () => {
    const actions: UiAction[] = [
      { type: 'filter', filter: '' },
      { type: 'scope', scope: 'all' },
      { type: 'graph', mode: null },
      { type: 'selection-changed' },
      { type: 'focus-done', request: { kind: 'title' } },
    ];
    for (const action of actions) expect(uiReducer(initialUiState, action)).toBe(initialUiState);
  });

  it('clears a focus request only once the same request is done', () => {
    const asked = uiReducer(initialUiState, { type: 'rename' });
    const request = asked.focusRequest!;
    expect(uiReducer(asked, { type: 'focus-done', request: { kind: 'title' } })).toBe(asked);
    expect(uiReducer(asked, { type: 'focus-done', request }).focusRequest).toBeNull();
  });

  it.each([
    ['folder:Work', 'Work'],
    ['folder:', ''],
    ['tag:folder:x', 'Notes'],
    ['all', 'Notes'],
  ])('a new note in scope %j goes to %j', (scope, folder) => {
    expect(folderOfScope(scope)).toBe(folder);
  });
});
