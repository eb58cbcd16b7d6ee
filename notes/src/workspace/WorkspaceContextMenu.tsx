// The workspace's context menu for the note or folder it was opened on.

import { useEffect } from 'react';
import type { Note } from '../model/types';
import { ContextMenu } from '../ui/ContextMenu';
import { trackMenuKeys } from '../ui/menuPosition';
import { contextEntries } from './contextEntries';
import type { ContextTarget, WorkspaceActions } from './workspaceTypes';

interface WorkspaceContextMenuProps {
  target: ContextTarget;
  notes: readonly Note[];
  actions: WorkspaceActions;
}

export function WorkspaceContextMenu({ target, notes, actions }: WorkspaceContextMenuProps) {
  const entries = contextEntries(target, { notes, actions });
  return (
    <ContextMenu
      label={target.kind === 'folder' ? 'Folder actions' : 'Note actions'}
      position={target.position}
      entries={entries}
      close={() => actions.ui({ type: 'context', target: null })}
    />
  );
}

/** Watches for the keys that open a menu from the keyboard, for the menus' positions. */
export function useMenuKeys() {
  useEffect(trackMenuKeys, []);
}
