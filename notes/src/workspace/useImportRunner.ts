// Runs one import at a time: a reader gives the candidates, the builder makes the notes,
// and they join the notebook in one change; the summary is the toast.

import { useCallback, useRef, useState } from 'react';
import { unique } from '../lib/unique';
import type { DocumentUpdate, NotebookDocument } from '../model/types';
import { selectNote } from '../model/settings';
import { errorText } from '../store/notebookStore';
import { buildImport, importSummary } from '../transfer/buildImport';
import type { ImportFile } from '../transfer/readImport';
import type { ShowToast, UiAction } from './workspaceTypes';

export type ImportReader = () => Promise<ImportFile[]>;

export interface ImportRunnerDeps {
  change(update: DocumentUpdate): void;
  current(): NotebookDocument | null;
  dispatch(action: UiAction): void;
  showToast: ShowToast;
  /** Empties the hidden file inputs so that the same files can be picked again. */
  resetInputs(): void;
}

export function useImportRunner({ change, current, dispatch, showToast, resetInputs }: ImportRunnerDeps) {
  const [importing, setImporting] = useState(false);
  const running = useRef(false);

  const runImport = useCallback(
    async (reader: ImportReader) => {
      if (running.current) return;
      running.current = true;
      setImporting(true);
      try {
        const files = await reader();
        const result = buildImport(files, current()?.notes ?? []);
        const made = result.notes;
        if (made.length > 0) {
          change((doc) => ({
            ...doc,
            notes: [...doc.notes, ...made],
            settings: selectNote(
              { ...doc.settings, folders: unique([...doc.settings.folders, ...made.map((note) => note.folder)]), pristine: false },
              made[0].id,
            ),
          }));
          dispatch({ type: 'scope', scope: 'all' });
        }
        dispatch({ type: 'dialog', dialog: null });
        showToast(files.length === 0 ? 'That selection had no files in it.' : importSummary(result));
      } catch (error) {
        showToast(errorText(error, 'Import could not finish.'), 'failure');
      } finally {
        running.current = false;
        setImporting(false);
        resetInputs();
      }
    },
    [change, current, dispatch, showToast, resetInputs],
  );

  return { importing, runImport };
}
