// The folder dialogs: rename a folder, delete one, and the shared form that names a new
// folder or moves the selected note into one.

import { ArrowRight, FolderX } from 'lucide-react';

interface NameFieldProps {
  name: string;
  setName(name: string): void;
  folders?: readonly string[];
}

function NameField({ name, setName, folders }: NameFieldProps) {
  return (
    <>
      <label className="field-label" htmlFor="folder-name">
        Folder name
      </label>
      <input
        className="text-field"
        id="folder-name"
        data-autofocus
        maxLength={100}
        required
        value={name}
        list={folders ? 'folders' : undefined}
        onChange={(event) => setName(event.target.value)}
      />
      {folders && (
        <datalist id="folders">
          {folders.map((folder) => (
            <option key={folder} value={folder} />
          ))}
        </datalist>
      )}
    </>
  );
}

interface RenameFolderProps extends NameFieldProps {
  folder: string;
  rename(from: string, to: string): void;
  close(): void;
}

export function RenameFolderForm({ folder, name, setName, rename, close }: RenameFolderProps) {
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const next = name.trim();
    if (next !== '' && next !== folder) rename(folder, next);
    else close();
  };
  return (
    <form onSubmit={submit}>
      <p className="dialog-intro">
        Notes in “{folder}”, including any in Trash, move to the new name. Using an existing folder's name combines the two.
      </p>
      <NameField name={name} setName={setName} />
      <div className="dialog-actions">
        <button type="button" className="button secondary" onClick={close}>
          Cancel
        </button>
        <button type="submit" className="button primary">
          Rename folder <ArrowRight size={15} />
        </button>
      </div>
    </form>
  );
}

interface DeleteFolderProps {
  folder: string;
  count: number;
  remove(folder: string): void;
  close(): void;
}

export function DeleteFolderForm({ folder, count, remove, close }: DeleteFolderProps) {
  const intro =
    count > 0
      ? `The ${count === 1 ? 'note' : `${count} notes`} in “${folder}” will move to Trash, where you can restore ${
          count === 1 ? 'it' : 'them'
        }. Restored notes bring the folder back.`
      : `“${folder}” is empty. Deleting it only removes the folder.`;
  return (
    <>
      <p className="dialog-intro">{intro}</p>
      <div className="dialog-actions">
        <button type="button" className="button secondary" data-autofocus onClick={close}>
          Cancel
        </button>
        <button type="button" className="button danger" onClick={() => remove(folder)}>
          <FolderX size={15} /> {count > 0 ? 'Move notes to Trash' : 'Delete folder'}
        </button>
      </div>
    </>
  );
}

interface FolderFormProps extends NameFieldProps {
  moving: boolean;
  folders: readonly string[];
  move(name: string): void;
  close(): void;
}

/** New folder and move note: the same form; a new folder moves no note. */
export function FolderForm({ moving, name, setName, folders, move, close }: FolderFormProps) {
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const next = name.trim();
    if (next !== '') move(next);
  };
  return (
    <form onSubmit={submit}>
      <p className="dialog-intro">
        {moving ? 'Choose a folder, or enter a new name.' : 'Give your new folder a name. You can start writing in it right away.'}
      </p>
      <NameField name={name} setName={setName} folders={folders} />
      <div className="dialog-actions">
        <button type="button" className="button secondary" onClick={close}>
          Cancel
        </button>
        <button type="submit" className="button primary">
          {moving ? 'Move note' : 'Create folder'} <ArrowRight size={15} />
        </button>
      </div>
    </form>
  );
}
