// Keyboard shortcuts, in the bubbling phase so that editors can take keys first.

import { useEffect } from 'react';
import { shortcutFor, type ShortcutContext } from './shortcuts';
import type { WorkspaceActions } from './workspaceTypes';

/** `context` answers null while the workspace takes no shortcuts (suspended or not loaded). */
export function useWorkspaceShortcuts(actions: WorkspaceActions, context: () => ShortcutContext | null): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const current = context();
      if (!current) return;
      const action = shortcutFor(event, current);
      if (!action) return;
      event.preventDefault();
      switch (action) {
        case 'lock':
          actions.lockNotebook();
          break;
        case 'create':
          actions.createNote();
          break;
        case 'search':
          actions.ui({ type: 'search' });
          break;
        case 'settings':
          actions.ui({ type: 'dialog', dialog: 'settings' });
          break;
        case 'graph':
          actions.ui({ type: 'toggle-graph' });
          break;
        case 'sync':
          actions.syncNow();
          break;
        case 'focus-mode':
          actions.ui({ type: 'focus-mode' });
          break;
        case 'find':
          actions.findInNote();
          break;
        case 'replace':
          actions.findAndReplace();
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [actions, context]);
}
