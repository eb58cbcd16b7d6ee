// The workspace's dialogs: the host with every callback it needs, the hidden import inputs,
// and the security dialog while it is open.

import { useCallback, useMemo, useRef } from 'react';
import type { QuorvaleBridge, SecurityStatus } from '../bridge/types';
import { DialogBoundary } from '../dialogs/DialogBoundary';
import { DialogHost } from '../dialogs/DialogHost';
import type { SyncValues } from '../dialogs/dialogHostTypes';
import type { NotebookLocation } from '../dialogs/settings/useNotebookMove';
import type { NotebookDocument } from '../model/types';
import { SecurityDialog } from '../security/SecurityDialog';
import { mergeRestoredCopies } from '../security/restoredCopies';
import type { NotebookStore } from '../store/notebookStore';
import { exportNotebook } from '../transfer/exportNotebook';
import { ImportInputs, type ImportInputsHandle } from './ImportInputs';
import { useDialogActions } from './useDialogActions';
import { useImportRunner } from './useImportRunner';
import { INSTALL_UPDATE_EVENT } from '../updates/installEvent';
import type { useNotebookDocument } from './useNotebookDocument';
import type { WorkspaceView } from './useWorkspaceView';
import type { UiState, WorkspaceActions } from './workspaceTypes';
import { notebookBridge } from '../bridge/client';

/** The open notebook as the workspace holds it. */
type NotebookState = Pick<ReturnType<typeof useNotebookDocument>, 'change' | 'current' | 'notebookFolder' | 'setNotebookFolder'>;

export interface WorkspaceDialogsProps {
  ui: UiState;
  readUi(): UiState;
  /** The document the workspace shows: loaded whenever the dialogs are. */
  doc: NotebookDocument;
  notebook: NotebookState;
  view: Pick<WorkspaceView, 'selected' | 'live' | 'folders'>;
  actions: Pick<WorkspaceActions, 'ui' | 'openNote' | 'showToast' | 'lockNotebook'>;
  security: SecurityStatus;
  updateSecurity(status: SecurityStatus): void;
  store: NotebookStore;
  sync: SyncValues;
}

function bridgeLocation(api: QuorvaleBridge | undefined): NotebookLocation {
  return {
    choose: api?.chooseLocation ? () => api.chooseLocation() : undefined,
    move: api?.moveNotebook ? (doc) => api.moveNotebook(doc) : undefined,
    reveal: () => {
      // The file manager opening is its own feedback; nothing to report either way.
      api?.revealFolder().catch(() => undefined);
    },
  };
}

export function WorkspaceDialogs(props: WorkspaceDialogsProps) {
  const { ui, readUi, doc, view, actions } = props;
  const { change, current } = props.notebook;
  const { ui: dispatch, showToast } = actions;
  const inputs = useRef<ImportInputsHandle>(null);
  const resetInputs = useCallback(() => inputs.current?.reset(), []);
  const { importing, runImport } = useImportRunner({ change, current, dispatch, showToast, resetInputs });
  const dialogActions = useDialogActions({
    change,
    current,
    ui: readUi,
    dispatch,
    openNote: actions.openNote,
    showToast,
    setNotebookFolder: props.notebook.setNotebookFolder,
  });
  const location = useMemo(() => bridgeLocation(notebookBridge() ?? undefined), []);
  const open = useCallback((dialog: UiState['dialog']) => dispatch({ type: 'dialog', dialog }), [dispatch]);
  const exportNotes = useCallback(() => exportNotebook(current()?.notes ?? [], showToast), [current, showToast]);
  const installUpdate = useCallback(() => window.dispatchEvent(new Event(INSTALL_UPDATE_EVENT, { cancelable: true })), []);
  // Only the delete-folder dialog shows it: counted while that is open, not on every keystroke.
  const countsFolder = ui.dialog === 'delete-folder';
  const folderCount = useMemo(
    () => (countsFolder ? view.live.filter((note) => note.folder === ui.dialogFolder).length : 0),
    [countsFolder, view.live, ui.dialogFolder],
  );

  return (
    <>
      <ImportInputs ref={inputs} run={runImport} />
      <DialogBoundary dialog={ui.dialog} close={dialogActions.close}>
        <DialogHost
          dialog={ui.dialog === 'security' ? null : ui.dialog}
          close={dialogActions.close}
          open={open}
          notebook={doc}
          change={change}
          current={current}
          selected={view.selected}
          live={view.live}
          folders={view.folders}
          search={{ query: ui.filter, changeQuery: (filter) => dispatch({ type: 'filter', filter }), choose: dialogActions.choose }}
          folderTarget={ui.dialogFolder}
          folderCount={folderCount}
          renameFolder={dialogActions.rename}
          deleteFolder={dialogActions.remove}
          move={dialogActions.move}
          pickImport={(source) => inputs.current?.pick(source)}
          importing={importing}
          settings={{ security: props.security, notebookFolder: props.notebook.notebookFolder, location, exportNotes, installUpdate }}
          folderMoved={dialogActions.folderMoved}
          sync={props.sync}
        />
        {ui.dialog === 'security' && (
          <SecurityDialog
            store={props.store}
            security={props.security}
            current={current}
            update={props.updateSecurity}
            lock={actions.lockNotebook}
            close={dialogActions.close}
            notify={showToast}
            importNotes={(notes) => change((doc) => mergeRestoredCopies(doc, notes))}
          />
        )}
      </DialogBoundary>
    </>
  );
}
