// The workspace's frame around its panels: the grid's classes, the quick-lock button, the
// lock and update overlay, the navigation scrim, the context menu and the toast.

import { LoaderCircle, LockKeyhole } from 'lucide-react';
import type { ReactNode } from 'react';
import '../theme/overlays.css';
import type { SecurityStatus } from '../bridge/types';
import { AreaBoundary } from '../ui/AreaBoundary';
import { Toast } from './Toast';
import type { ToastNotice, UiState, WorkspaceActions } from './workspaceTypes';

const WORKSPACE_FAILED = 'Something went wrong while showing your notebook. Your notes are saved; try again to go on.';

interface WorkspaceLayoutProps {
  ui: UiState;
  sidebarCollapsed: boolean;
  listCollapsed: boolean;
  /** What the workspace is saving for, while it is. */
  busy: 'lock' | 'update' | null;
  security: SecurityStatus;
  toast: ToastNotice;
  actions: WorkspaceActions;
  /** The context menu, when one is open. */
  menu?: ReactNode;
  /** The dialog host and the security dialog. */
  dialogs?: ReactNode;
  children: ReactNode;
}

export function WorkspaceLayout({
  ui,
  sidebarCollapsed,
  listCollapsed,
  busy,
  security,
  toast,
  actions,
  menu,
  dialogs,
  children,
}: WorkspaceLayoutProps) {
  const classes = [
    'notes-app',
    ui.inspectorShown ? 'with-inspector' : '',
    ui.focusMode ? 'focus-mode' : '',
    ui.notePane ? 'mobile-note' : '',
    sidebarCollapsed ? 'sidebar-collapsed' : '',
    listCollapsed ? 'list-collapsed' : '',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <div className={classes}>
      {busy !== null && (
        <div className="lock-transition" role="status">
          <LoaderCircle size={22} className="spin" />
          {busy === 'update' ? 'Saving your notebook and restarting to update…' : 'Saving and locking your notebook…'}
        </div>
      )}
      {security.enabled && (
        <button
          type="button"
          className="vault-quick-lock"
          title="Lock notebook (Ctrl Shift L)"
          aria-label="Lock notebook"
          onClick={actions.lockNotebook}
        >
          <LockKeyhole size={14} />
        </button>
      )}
      {security.cleanupPending && (
        <button type="button" className="cleanup-notice" onClick={() => actions.ui({ type: 'dialog', dialog: 'security' })}>
          Encryption cleanup needs attention
        </button>
      )}
      {ui.drawerOpen && (
        <button
          type="button"
          className="sidebar-scrim"
          aria-label="Close navigation"
          onClick={() => actions.ui({ type: 'drawer', open: false })}
        />
      )}
      {/* The notebook's state and saves live in the workspace above: a failed render loses nothing. */}
      <AreaBoundary message={WORKSPACE_FAILED} className="workspace-error">
        {children}
        {menu}
        {dialogs}
      </AreaBoundary>
      {toast.text !== '' && <Toast notice={toast} layer={ui.dialog} dismiss={actions.clearToast} />}
    </div>
  );
}
