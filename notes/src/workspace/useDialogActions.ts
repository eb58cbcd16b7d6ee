// What the dialogs do to the workspace: close, open a found note, the folder operations and
// the notebook's move to another folder. Each changes the document through the one funnel
// and moves the UI along with it.

import { useCallback, useMemo } from 'react';
import { noteFolderName, putInFolder, renameFolder, trashFolder } from '../model/folders';
import type { DocumentUpdate, NotebookDocument } from '../model/types';
import type { UiAction, UiState } from './workspaceTypes';

export interface DialogActionDeps {
  change(update: DocumentUpdate): void;
  current(): NotebookDocument | null;
  ui(): UiState;
  dispatch(action: UiAction): void;
  openNote(id: string): void;
  showToast(text: string): void;
  setNotebookFolder(folder: string): void;
}

export function deleteFolderToast(count: number): string {
  if (count === 0) return 'Folder deleted.';
  return `Folder deleted. ${count} ${count === 1 ? 'note was' : 'notes were'} moved to Trash.`;
}

export function useDialogActions({ change, current, ui, dispatch, openNote, showToast, setNotebookFolder }: DialogActionDeps) {
  const close = useCallback(() => {
    if (ui().dialog === 'search') dispatch({ type: 'filter', filter: '' });
    dispatch({ type: 'dialog', dialog: null });
  }, [ui, dispatch]);

  const choose = useCallback(
    (id: string) => {
      dispatch({ type: 'scope', scope: 'all' });
      openNote(id);
      dispatch({ type: 'dialog', dialog: null });
    },
    [dispatch, openNote],
  );

  const rename = useCallback(
    (from: string, named: string) => {
      const to = noteFolderName(named);
      change((doc) => renameFolder(doc, from, to));
      if (ui().scope === `folder:${from}`) dispatch({ type: 'scope', scope: `folder:${to}` });
      dispatch({ type: 'dialog', dialog: null });
      showToast(`Folder renamed to ${to}.`);
    },
    [change, ui, dispatch, showToast],
  );

  const remove = useCallback(
    (folder: string) => {
      const doc = current();
      const count = doc ? doc.notes.filter((note) => note.folder === folder && note.deletedAt === null).length : 0;
      change((doc) => trashFolder(doc, folder));
      if (ui().scope === `folder:${folder}`) dispatch({ type: 'scope', scope: 'all' });
      dispatch({ type: 'dialog', dialog: null });
      showToast(deleteFolderToast(count));
    },
    [change, current, ui, dispatch, showToast],
  );

  const move = useCallback(
    (named: string) => {
      const name = noteFolderName(named);
      const movingNote = ui().dialog === 'move';
      change((doc) => putInFolder(doc, name, movingNote));
      dispatch({ type: 'scope', scope: `folder:${name}` });
      dispatch({ type: 'dialog', dialog: null });
    },
    [change, ui, dispatch],
  );

  const folderMoved = useCallback(
    (root: string, encrypted: boolean) => {
      setNotebookFolder(root);
      showToast(
        encrypted ? `Notebook moved to ${root}. Unlock it to continue.` : `Notebook moved to ${root}. The old folder was left in place.`,
      );
    },
    [setNotebookFolder, showToast],
  );

  return useMemo(() => ({ close, choose, rename, remove, move, folderMoved }), [close, choose, rename, remove, move, folderMoved]);
}
