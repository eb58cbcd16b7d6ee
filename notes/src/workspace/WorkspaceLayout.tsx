import { useRenderCount } from '../ui/renderCount';
import { CheckCheck, LoaderCircle, LockKeyhole, X } from 'lucide-react';
import { wordCount } from './derive';
import { Inspector } from './Inspector';
import { LoadingScreen } from './LoadingScreen';
import { MainArea } from './MainArea';
import { NoteList } from './NoteList';
import { Sidebar } from './Sidebar';
import { SAVE_FAILED, type WorkspaceApi } from './Workspace';

function StatusBar({ api }: { api: WorkspaceApi }) {
  useRenderCount('StatusBar');
  const note = api.selected;
  return (
    <footer className="statusbar">
      <span className="status-save">
        <span className={`status-dot${api.saveStatus === SAVE_FAILED ? ' error-dot' : ''}`} />
        {api.saveStatus}
      </span>
      <span className="status-shortcuts">
        <kbd>Ctrl K</kbd> to find anything
        <span className="status-separator">·</span>
        <kbd>Ctrl N</kbd> for a fresh thought
      </span>
      <span className="status-right">
        {note ? `${wordCount(note.body)} words` : `${api.live.length} notes`}
        <span className="status-separator">·</span>
        Markdown
      </span>
    </footer>
  );
}

export function WorkspaceLayout({ api }: { api: WorkspaceApi }) {
  if (!api.doc) return <LoadingScreen error={api.loadError} />;
  const settings = api.doc.settings;
  const classes = [
    'notes-app',
    api.inspectorShown ? 'with-inspector' : '',
    api.focusMode ? 'focus-mode' : '',
    api.notePane ? 'mobile-note' : '',
    settings.sidebarCollapsed ? 'sidebar-collapsed' : '',
    settings.listCollapsed ? 'list-collapsed' : '',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <div className={classes}>
      {(api.locking || api.installingUpdate) && (
        <div className="lock-transition" role="status">
          <LoaderCircle size={22} className="spin" />
          {api.installingUpdate ? 'Saving your notebook and restarting to update…' : 'Saving and locking your notebook…'}
        </div>
      )}
      {api.security.enabled && (
        <button
          type="button"
          className="vault-quick-lock"
          title="Lock notebook (Ctrl Shift L)"
          aria-label="Lock notebook"
          onClick={api.lockNotebook}
        >
          <LockKeyhole size={14} />
        </button>
      )}
      {api.security.cleanupPending && (
        <button type="button" className="cleanup-notice" onClick={() => api.set.dialog('security')}>
          Encryption cleanup needs attention
        </button>
      )}
      {api.drawerOpen && (
        <button
          type="button"
          className="sidebar-scrim"
          aria-label="Close navigation"
          onClick={() => api.set.drawerOpen(false)}
        />
      )}
      <Sidebar api={api} />
      <NoteList api={api} />
      <MainArea api={api} />
      {api.inspectorShown && !api.focusMode && <Inspector api={api} />}
      <StatusBar api={api} />
      {api.toast !== '' && (
        <div className="toast" role="status">
          <CheckCheck size={17} />
          <span>{api.toast}</span>
          <button type="button" aria-label="Dismiss notification" onClick={api.clearToast}>
            <X size={14} />
          </button>
        </div>
      )}
    </div>
  );
}
