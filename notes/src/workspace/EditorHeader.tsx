// The note's header: where it lives, the sync indicator, the connections toggle and the
// note's action menu.

import {
  ArrowDownToLine,
  ArrowLeft,
  ChevronRight,
  Cloud,
  CloudOff,
  Copy,
  Ellipsis,
  Folder,
  LoaderCircle,
  PanelLeftClose,
  PanelRightClose,
  PanelRightOpen,
  Replace,
  Search,
  StickyNote,
  Trash2,
} from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import type { Note } from '../model/types';
import { IconButton } from '../ui/IconButton';
import { exportNote } from '../transfer/exportNotebook';
import type { SyncStatus } from '../sync/syncStatus';
import type { WorkspaceActions } from './workspaceTypes';

interface SyncIndicatorProps {
  connected: boolean;
  syncStatus: SyncStatus;
  syncError: string;
  /** What a running pass is doing. */
  syncProgress: string;
  actions: WorkspaceActions;
}

function SyncIndicator({ connected, syncStatus, syncError, syncProgress, actions }: SyncIndicatorProps) {
  const busy = syncStatus === 'busy';
  const text = busy ? 'Syncing' : syncStatus === 'error' ? 'Sync needs attention' : connected ? 'Connected' : 'Local';
  return (
    <button
      type="button"
      className={`sync-indicator ${syncStatus}`}
      title={(busy ? syncProgress : syncError) || 'Free sync'}
      onClick={() => (connected ? actions.syncNow() : actions.ui({ type: 'dialog', dialog: 'sync' }))}
    >
      {busy ? <LoaderCircle size={15} className="spin" /> : connected ? <Cloud size={15} /> : <CloudOff size={15} />}
      <span>{text}</span>
    </button>
  );
}

interface MenuEntry {
  label: string;
  icon: ReactNode;
  enabled: boolean;
  action(): void;
  hint?: string;
  danger?: boolean;
}

interface NoteMenuProps {
  note: Note | null;
  focusMode: boolean;
  actions: WorkspaceActions;
}

function NoteMenu({ note, focusMode, actions }: NoteMenuProps) {
  const live = note !== null && note.deletedAt === null;
  const close = () => actions.ui({ type: 'note-menu', open: false });
  // Escape closes the menu wherever the focus is: a click does not focus the menu's button in
  // every engine, so the keys may not pass through the menu at all. Taken before the editors.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      actions.ui({ type: 'note-menu', open: false });
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [actions]);
  const entries: MenuEntry[] = [
    { label: 'Move to folder', icon: <Folder size={15} />, enabled: live, action: () => actions.ui({ type: 'dialog', dialog: 'move' }) },
    { label: 'Duplicate note', icon: <Copy size={15} />, enabled: note !== null, action: () => note && actions.duplicateNote(note) },
  ];
  const { openSticky } = actions;
  if (openSticky) {
    entries.push({
      label: 'Open as sticky note',
      icon: <StickyNote size={15} />,
      enabled: live,
      action: () => note && openSticky(note.id),
    });
  }
  entries.push(
    {
      label: 'Export Markdown',
      icon: <ArrowDownToLine size={15} />,
      enabled: note !== null,
      action: () => note && exportNote(note, actions.showToast),
    },
    {
      label: focusMode ? 'Leave focus mode' : 'Focus mode',
      icon: <PanelLeftClose size={15} />,
      enabled: true,
      hint: 'Ctrl \\',
      action: () => actions.ui({ type: 'focus-mode', on: !focusMode }),
    },
    { label: 'Find in note', icon: <Search size={15} />, enabled: note !== null, hint: 'Ctrl F', action: actions.findInNote },
    {
      label: 'Find and replace',
      icon: <Replace size={15} />,
      enabled: live,
      hint: 'Ctrl H',
      action: () => actions.findAndReplace(),
    },
  );
  if (live) {
    entries.push({
      label: 'Move to Trash',
      icon: <Trash2 size={15} />,
      enabled: true,
      danger: true,
      action: () => note && actions.trashNote(note.id),
    });
  }
  return (
    <>
      <button type="button" className="menu-dismiss" aria-label="Dismiss note actions" onClick={close} />
      <div className="dropdown-menu" role="menu">
        {entries.map((entry) => (
          <button
            type="button"
            role="menuitem"
            key={entry.label}
            className={entry.danger ? 'danger' : undefined}
            disabled={!entry.enabled}
            onClick={() => {
              entry.action();
              close();
            }}
          >
            {entry.icon}
            <span>{entry.label}</span>
            {entry.hint && <kbd>{entry.hint}</kbd>}
          </button>
        ))}
      </div>
    </>
  );
}

export interface EditorHeaderProps extends SyncIndicatorProps {
  note: Note | null;
  inspectorShown: boolean;
  noteMenuOpen: boolean;
  focusMode: boolean;
}

export function EditorHeader({
  note,
  inspectorShown,
  noteMenuOpen,
  focusMode,
  connected,
  syncStatus,
  syncError,
  syncProgress,
  actions,
}: EditorHeaderProps) {
  return (
    <header className="editor-header">
      <div className="breadcrumbs">
        <IconButton label="Back to notes" className="back-to-notes" onClick={() => actions.ui({ type: 'back-to-notes' })}>
          <ArrowLeft size={17} />
        </IconButton>
        <Folder size={14} />
        <span>{note ? note.folder : 'Your notebook'}</span>
        <ChevronRight size={12} />
        <span className="breadcrumb-current">{note ? note.title : 'A fresh page'}</span>
      </div>
      <div className="editor-actions">
        <SyncIndicator connected={connected} syncStatus={syncStatus} syncError={syncError} syncProgress={syncProgress} actions={actions} />
        <span className="action-divider" />
        {inspectorShown ? (
          <IconButton label="Hide connections" active onClick={() => actions.ui({ type: 'inspector', shown: false })}>
            <PanelRightClose size={17} />
          </IconButton>
        ) : (
          <IconButton label="Show connections" onClick={() => actions.ui({ type: 'inspector', shown: true })}>
            <PanelRightOpen size={17} />
          </IconButton>
        )}
        <span className="menu-anchor">
          <IconButton label="Note actions" onClick={() => actions.ui({ type: 'note-menu', open: !noteMenuOpen })}>
            <Ellipsis size={19} />
          </IconButton>
          {noteMenuOpen && <NoteMenu note={note} focusMode={focusMode} actions={actions} />}
        </span>
      </div>
    </header>
  );
}
