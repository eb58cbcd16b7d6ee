// Keyboard shortcuts, in the bubbling phase so that editors can take keys first.

import { useEffect } from 'react';
import { shortcutFor, type ShortcutAction, type ShortcutContext } from './shortcuts';
import type { WorkspaceActions } from './workspaceTypes';

const RUN: Record<ShortcutAction, (actions: WorkspaceActions) => void> = {
  lock: (actions) => actions.lockNotebook(),
  create: (actions) => actions.createNote(),
  search: (actions) => actions.ui({ type: 'search' }),
  settings: (actions) => actions.ui({ type: 'dialog', dialog: 'settings' }),
  graph: (actions) => actions.ui({ type: 'toggle-graph' }),
  sync: (actions) => actions.syncNow(),
  'focus-mode': (actions) => actions.ui({ type: 'focus-mode' }),
  find: (actions) => actions.findInNote(),
  replace: (actions) => actions.findAndReplace(),
};

/** `context` answers null while the workspace takes no shortcuts (suspended or not loaded). */
export function useWorkspaceShortcuts(actions: WorkspaceActions, context: () => ShortcutContext | null): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const current = context();
      if (!current) return;
      const action = shortcutFor(event, current);
      if (!action) return;
      event.preventDefault();
      RUN[action](actions);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [actions, context]);
}
