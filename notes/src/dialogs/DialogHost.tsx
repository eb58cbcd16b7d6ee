// Shows the workspace's open dialog. Its own state (the folder-name field, the palette's
// active result, a chosen notebook folder) outlives the dialogs, so that reopening the
// settings still shows a folder chosen for a move.

import { useCallback, useState } from 'react';
import type { Settings } from '../model/types';
import { DialogShell } from '../ui/DialogShell';
import type { DialogHostProps } from './dialogHostTypes';
import { DeleteFolderForm, FolderForm, RenameFolderForm } from './FolderDialogs';
import { ImportPicker } from './ImportPicker';
import { SearchPalette } from './SearchPalette';
import { SettingsDialog } from './settings/SettingsDialog';
import { useNotebookMove } from './settings/useNotebookMove';
import { SyncDialog } from './sync/SyncDialog';

export function DialogHost(props: DialogHostProps) {
  const { dialog, close, selected, folderTarget, change } = props;
  const [name, setName] = useState('');
  const [active, setActive] = useState(0);
  const move = useNotebookMove(props.settings.location, props.current, props.folderMoved);
  const selectedFolder = selected?.folder;

  // Each opening starts from the field's natural value; so does a new selection or target.
  // The reset happens while rendering, so the dialog never shows a stale value first.
  const resetKey = `${dialog ?? ''}\n${selectedFolder ?? '\u0000'}\n${folderTarget}`;
  const [lastReset, setLastReset] = useState('');
  if (resetKey !== lastReset) {
    setLastReset(resetKey);
    if (dialog === 'search') setActive(0);
    else if (dialog === 'folder') setName('');
    else if (dialog === 'move') setName(selectedFolder ?? 'Notes');
    else if (dialog === 'rename-folder') setName(folderTarget);
  }

  const changeSettings = useCallback(
    (changes: Partial<Settings>) => change((doc) => ({ ...doc, settings: { ...doc.settings, ...changes } })),
    [change],
  );

  if (dialog === null || dialog === 'security') return null;
  const open = props.open;
  switch (dialog) {
    case 'search':
      return (
        <DialogShell title="Find a thought" close={close} wide className="search-dialog">
          <SearchPalette live={props.live} {...props.search} active={active} setActive={setActive} />
        </DialogShell>
      );
    case 'import':
      return (
        <DialogShell title="Bring your notes along" close={close}>
          <ImportPicker importing={props.importing} pick={props.pickImport} />
        </DialogShell>
      );
    case 'rename-folder':
      return (
        <DialogShell title="Rename folder" close={close}>
          <RenameFolderForm folder={folderTarget} name={name} setName={setName} rename={props.renameFolder} close={close} />
        </DialogShell>
      );
    case 'delete-folder':
      return (
        <DialogShell title="Delete this folder?" close={close}>
          <DeleteFolderForm folder={folderTarget} count={props.folderCount} remove={props.deleteFolder} close={close} />
        </DialogShell>
      );
    case 'folder':
    case 'move':
      return (
        <DialogShell title={dialog === 'move' ? 'Move this note' : 'A home for related thoughts'} close={close}>
          <FolderForm moving={dialog === 'move'} name={name} setName={setName} folders={props.folders} move={props.move} close={close} />
        </DialogShell>
      );
    case 'settings':
      return (
        <DialogShell title="Make yourself at home" close={close} className="settings-dialog">
          <SettingsDialog
            {...props.settings}
            settings={props.notebook.settings}
            changeSettings={changeSettings}
            liveCount={props.live.length}
            move={move}
            openDialog={open}
          />
        </DialogShell>
      );
    default:
      return (
        <DialogShell title="Your notes, everywhere" close={close}>
          <SyncDialog sync={props.sync} close={close} />
        </DialogShell>
      );
  }
}
