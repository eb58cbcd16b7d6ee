// The three hidden file inputs behind the import picker. The folder input asks for a
// directory by type as well, which is how the desktop shell knows to offer its folder picker.

import { forwardRef, useImperativeHandle, useRef } from 'react';
import type { ImportSource } from '../dialogs/ImportPicker';
import { readImportFiles, readImportZip } from '../transfer/readImport';
import type { ImportReader } from './useImportRunner';

export interface ImportInputsHandle {
  pick(source: ImportSource): void;
  reset(): void;
}

export const ImportInputs = forwardRef<ImportInputsHandle, { run(reader: ImportReader): void }>(function ImportInputs({ run }, ref) {
  const files = useRef<HTMLInputElement>(null);
  const folder = useRef<HTMLInputElement>(null);
  const zip = useRef<HTMLInputElement>(null);

  useImperativeHandle(
    ref,
    () => ({
      pick(source) {
        ({ files, folder, zip })[source].current?.click();
      },
      reset() {
        for (const input of [files, folder, zip]) if (input.current) input.current.value = '';
      },
    }),
    [],
  );

  const fromPicker = (event: React.ChangeEvent<HTMLInputElement>) => {
    const picked = Array.from(event.target.files ?? []);
    run(() => readImportFiles(picked));
  };
  const fromZip = (event: React.ChangeEvent<HTMLInputElement>) => {
    const first = event.target.files?.[0];
    run(async () => (first ? readImportZip(first) : []));
  };

  return (
    <>
      <input
        ref={files}
        type="file"
        className="visually-hidden"
        tabIndex={-1}
        aria-label="Import Markdown files"
        multiple
        accept=".md,.markdown,text/markdown"
        onChange={fromPicker}
      />
      <input
        ref={folder}
        type="file"
        className="visually-hidden"
        tabIndex={-1}
        aria-label="Import a folder of notes"
        multiple
        accept="inode/directory"
        {...{ webkitdirectory: '' }}
        onChange={fromPicker}
      />
      <input
        ref={zip}
        type="file"
        className="visually-hidden"
        tabIndex={-1}
        aria-label="Import a ZIP of notes"
        accept=".zip,application/zip"
        onChange={fromZip}
      />
    </>
  );
});
