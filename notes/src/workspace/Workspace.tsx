// The workspace shell: owns the open notebook and every piece of state the layout shows,
// saves after every change, answers the shortcuts and locks on request or when idle.
// The panels get narrow values and one action object that never changes, so each renders
// again only when what it shows has changed.

import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import type { SecurityStatus } from '../bridge/types';
import type { DialogName, SyncValues } from '../dialogs/dialogHostTypes';
import { selectNote } from '../model/settings';
import { errorText, notebookStore, type NotebookStore } from '../store/notebookStore';
import { useLatest } from '../ui/useLatest';
// The grid first, then the panels from left to right: their sheets cascade in this order.
import '../theme/layout.css';
import { Sidebar } from './Sidebar';
import { NoteList } from './NoteList';
import { MainArea } from './MainArea';
import { Inspector } from './Inspector';
import { StatusBar } from './StatusBar';
import { LoadingScreen } from './LoadingScreen';
import { initialUiState, uiReducer } from './uiState';
import { useAutoLock } from './useAutoLock';
import { useNoteActions } from './useNoteActions';
import { useNotebookDocument } from './useNotebookDocument';
import { useDownloadNotices } from './useDownloadNotices';
import { useToast } from './useToast';
import { useUpdateHandoff, type HandoffSession } from './useUpdateHandoff';
import { useSync } from './useSync';
import { progressText } from '../sync/passSchedule';
import { useSaveNoticeEvent } from './useSaveNoticeEvent';
import { useVaultLockedEvent } from './useVaultLockedEvent';
import { useWorkspaceShortcuts } from './useWorkspaceShortcuts';
import { useWorkspaceView } from './useWorkspaceView';
import { LOCKED_TITLE } from '../security/LockScreen';
import { isNoteGone } from '../sticky/relay';
import { flushStickyWindows, useStickyRelay } from '../sticky/useStickyRelay';
import { useMenuKeys, WorkspaceContextMenu } from './WorkspaceContextMenu';
import { WorkspaceLayout } from './WorkspaceLayout';
import { WorkspaceDialogs } from './WorkspaceDialogs';
import type { WorkspaceActions } from './workspaceTypes';
import type { CloseGuard } from './closeGuard';
import { notebookBridge } from '../bridge/client';

export interface WorkspaceProps {
  security: SecurityStatus;
  /** Replaces the status the lock screen holds. */
  updateSecurity(status: SecurityStatus): void;
  didLock(): void;
  store?: NotebookStore;
  /** Where the window's close requests find the pending save. */
  closeGuard?: CloseGuard;
}

export function Workspace({ security, updateSecurity, didLock, store = notebookStore, closeGuard }: WorkspaceProps) {
  const { toast, showToast, addToast, clearToast } = useToast();
  useDownloadNotices(addToast);
  const notebook = useNotebookDocument(store, showToast);
  const { doc, change, current, isSuspended, finishSaving, setSuspended: suspendDocument } = notebook;
  useEffect(() => closeGuard?.attach(finishSaving), [closeGuard, finishSaving]);
  const sync = useSync({ doc, change, current, isSuspended, showToast });
  const { cancelSync, syncNow } = sync;
  // Whatever suspends the workspace (locking, "vault:locked", the update hand-off) also
  // stops the running sync, whose answer would then change nothing.
  const setSuspended = useCallback(
    (on: boolean) => {
      if (on) cancelSync();
      suspendDocument(on);
    },
    [cancelSync, suspendDocument],
  );
  const [ui, dispatch] = useReducer(uiReducer, initialUiState);
  const [locking, setLocking] = useState(false);
  const lockInProgress = useRef(false);
  const readUi = useLatest(ui);
  const readSecurity = useLatest(security);
  const view = useWorkspaceView(doc, ui);

  const noteActions = useNoteActions({ change, current, ui: readUi, dispatch, showToast });

  const lockNotebook = useCallback(() => {
    if (!readSecurity().enabled || lockInProgress.current) return;
    lockInProgress.current = true;
    setSuspended(true);
    setLocking(true);
    // Lock only once the latest changes, the sticky windows' last edits among them, are on
    // disk: a failed save leaves the notebook open.
    flushStickyWindows()
      .then(() => {
        const doc = current();
        return doc ? store.saveNotebook(doc.notes, doc.settings) : undefined;
      })
      .then(() => store.lockNotebook())
      .then(
        () => {
          document.title = LOCKED_TITLE;
          didLock();
        },
        (error: unknown) => {
          lockInProgress.current = false;
          setSuspended(false);
          setLocking(false);
          const message = errorText(error, '');
          showToast(message ? `Could not safely lock: ${message}` : 'Could not safely lock. Export a copy before closing.', 'failure');
        },
      );
  }, [readSecurity, store, current, setSuspended, didLock, showToast]);

  const openFolderDialog = useCallback((dialog: DialogName, folder: string) => {
    dispatch({ type: 'dialog', dialog, folder });
  }, []);

  // The session is locking: the same lock, so that what is on screen is saved first.
  useEffect(() => store.onLockRequest(lockNotebook), [store, lockNotebook]);

  const touchActivity = useAutoLock(security.enabled, lockNotebook);
  const { selectScope, openNote } = noteActions;
  const revealFromSticky = useCallback(
    (id: string) => {
      const doc = current();
      if (!doc || isNoteGone(doc, id)) return;
      selectScope('all');
      openNote(id);
    },
    [current, selectScope, openNote],
  );
  const stickies = useStickyRelay(doc, { current, change, touch: touchActivity, reveal: revealFromSticky, showToast });

  const actions: WorkspaceActions = useMemo(
    () => ({
      ...noteActions,
      ui: dispatch,
      showToast,
      clearToast,
      lockNotebook,
      syncNow,
      openFolderDialog,
      openSticky: stickies ? (id: string) => void stickies.open(id) : undefined,
    }),
    [noteActions, showToast, clearToast, lockNotebook, syncNow, openFolderDialog, stickies],
  );

  const lockedByNative = useCallback(() => {
    setSuspended(true);
    document.title = LOCKED_TITLE;
    didLock();
  }, [setSuspended, didLock]);
  useVaultLockedEvent(store, lockedByNative);
  useSaveNoticeEvent(store, showToast);

  const handoff: HandoffSession = useMemo(
    () => ({ current, flushStickyWindows, locking: () => lockInProgress.current, setSuspended, showToast }),
    [current, setSuspended, showToast],
  );
  const installingUpdate = useUpdateHandoff(store, doc !== null, handoff);

  useMenuKeys();

  const shortcutContext = useCallback(() => {
    const doc = current();
    if (isSuspended() || !doc) return null;
    return { encrypted: readSecurity().enabled, noteSelected: doc.settings.selectedId !== null };
  }, [current, isSuspended, readSecurity]);
  useWorkspaceShortcuts(actions, shortcutContext);

  const { selected, visible, selectedId } = view;

  // Theme and window title follow the document; the title names the note on screen.
  const theme = doc?.settings.theme;
  const selectedTitle = selected?.title;
  useEffect(() => {
    if (!theme || isSuspended()) return;
    document.documentElement.setAttribute('data-theme', theme);
    document.title = `${selectedTitle ?? 'Your notebook'} — Vellumry`;
  }, [theme, selectedTitle, doc, isSuspended]);

  // Keep the selection inside the visible list.
  useEffect(() => {
    if (!doc) return;
    if (selectedId !== null && visible.some((note) => note.id === selectedId)) return;
    const first = visible[0]?.id ?? null;
    if (first === selectedId) return;
    change((current) => ({ ...current, settings: selectNote(current.settings, first) }));
  }, [visible, doc, selectedId, change]);

  // The find bar closes whenever the selection changes.
  useEffect(() => {
    dispatch({ type: 'selection-changed' });
  }, [selectedId]);

  const connection = doc?.settings.sync ?? null;
  const disconnectedSync = doc?.settings.disconnectedSync ?? null;
  const lastSynced = doc?.settings.lastSynced ?? null;
  const syncValues: SyncValues = useMemo(
    () => ({
      connected: connection !== null,
      status: sync.status,
      error: sync.error,
      busy: sync.action,
      progress: sync.progress,
      syncNow,
      stopSync: sync.stopSync,
      connection,
      disconnectedSync,
      lastSynced,
      connect: sync.connectSync,
      disconnect: sync.disconnect,
      forgetKit: sync.forgetKit,
      notify: showToast,
      deviceLink: notebookBridge()?.deviceLink,
    }),
    [
      connection,
      disconnectedSync,
      lastSynced,
      sync.status,
      sync.error,
      sync.action,
      sync.progress,
      syncNow,
      sync.stopSync,
      sync.connectSync,
      sync.disconnect,
      sync.forgetKit,
      showToast,
    ],
  );

  if (!doc) return <LoadingScreen error={notebook.loadError} />;
  const settings = doc.settings;
  return (
    <WorkspaceLayout
      ui={ui}
      sidebarCollapsed={settings.sidebarCollapsed}
      listCollapsed={settings.listCollapsed}
      busy={installingUpdate ? 'update' : locking ? 'lock' : null}
      security={security}
      toast={toast}
      actions={actions}
      menu={ui.contextTarget && <WorkspaceContextMenu target={ui.contextTarget} notes={doc.notes} actions={actions} />}
      dialogs={
        <WorkspaceDialogs
          ui={ui}
          readUi={readUi}
          doc={doc}
          notebook={notebook}
          view={view}
          actions={actions}
          security={security}
          updateSecurity={updateSecurity}
          store={store}
          sync={syncValues}
        />
      }
    >
      <Sidebar
        scope={ui.scope}
        graphMode={ui.graphMode}
        drawerOpen={ui.drawerOpen}
        connected={view.connected}
        liveCount={view.live.length}
        favoriteCount={view.favoriteCount}
        trashCount={view.trashCount}
        folders={view.folders}
        folderCounts={view.folderCounts}
        tags={view.tags}
        actions={actions}
      />
      <NoteList
        ids={view.visibleIds}
        notes={notebook.notes}
        selectedId={selectedId}
        scope={ui.scope}
        filter={view.filter}
        sort={ui.sort}
        folderMenuOpen={ui.contextTarget?.kind === 'folder'}
        actions={actions}
      />
      <MainArea
        note={selected}
        view={settings.view}
        live={view.live}
        folders={view.folders}
        graphMode={ui.graphMode}
        theme={settings.theme}
        graphPhysics={settings.graphPhysics}
        inspectorShown={ui.inspectorShown}
        noteMenuOpen={ui.noteMenuOpen}
        focusMode={ui.focusMode}
        connected={view.connected}
        syncStatus={sync.status}
        syncError={sync.error}
        syncProgress={progressText(sync.progress)}
        focusRequest={ui.focusRequest}
        findBarOpen={ui.findBarOpen}
        actions={actions}
      />
      {ui.inspectorShown && !ui.focusMode && (
        <Inspector
          outlineTab={ui.outlineTab}
          noteLive={selected !== null && selected.deletedAt === null}
          outgoing={view.outgoing}
          backlinks={view.backlinks}
          outlineEntries={view.outlineEntries}
          actions={actions}
        />
      )}
      <StatusBar saveStatus={notebook.saveStatus} body={selected ? selected.body : null} liveCount={view.live.length} />
    </WorkspaceLayout>
  );
}
