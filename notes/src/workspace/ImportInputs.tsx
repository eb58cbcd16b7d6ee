// The three hidden file inputs behind the import picker. The folder input asks for a
// directory by type as well, which is how the desktop shell knows to offer its folder picker.

import { forwardRef, useImperativeHandle, useRef, type InputHTMLAttributes } from 'react';
import type { ImportSource } from '../dialogs/ImportPicker';
import { readImportFiles, readImportZip } from '../transfer/readImport';
import type { ImportReader } from './useImportRunner';

export interface ImportInputsHandle {
  pick(source: ImportSource): void;
  reset(): void;
}

const INPUTS: { source: ImportSource; label: string; attributes: InputHTMLAttributes<HTMLInputElement> }[] = [
  { source: 'files', label: 'Import Markdown files', attributes: { multiple: true, accept: '.md,.markdown,text/markdown' } },
  {
    source: 'folder',
    label: 'Import a folder of notes',
    attributes: { multiple: true, accept: 'inode/directory', ...{ webkitdirectory: '' } },
  },
  { source: 'zip', label: 'Import a ZIP of notes', attributes: { accept: '.zip,application/zip' } },
];

export const ImportInputs = forwardRef<ImportInputsHandle, { run(reader: ImportReader): void }>(function ImportInputs({ run }, ref) {
  const inputs = useRef<Partial<Record<ImportSource, HTMLInputElement | null>>>({});

  useImperativeHandle(
    ref,
    () => ({
      pick(source) {
        inputs.current[source]?.click();
      },
      reset() {
        for (const input of Object.values(inputs.current)) if (input) input.value = '';
      },
    }),
    [],
  );

  const read = (source: ImportSource, event: React.ChangeEvent<HTMLInputElement>) => {
    const picked = Array.from(event.target.files ?? []);
    if (source === 'zip') run(async () => (picked[0] ? readImportZip(picked[0]) : []));
    else run(() => readImportFiles(picked));
  };

  return (
    <>
      {INPUTS.map(({ source, label, attributes }) => (
        <input
          key={source}
          ref={(input) => {
            inputs.current[source] = input;
          }}
          type="file"
          className="visually-hidden"
          tabIndex={-1}
          aria-label={label}
          {...attributes}
          onChange={(event) => read(source, event)}
        />
      ))}
    </>
  );
});
