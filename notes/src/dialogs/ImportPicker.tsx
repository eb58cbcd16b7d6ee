// "Bring your notes along": the three ways in, each opening one of the workspace's hidden
// file inputs, or a progress line while an import runs.

import { FileArchive, Files, FolderOpen, LoaderCircle } from 'lucide-react';
import { SettingsRow } from '../ui/SettingsRow';

export type ImportSource = 'files' | 'folder' | 'zip';

function supportsFolders(): boolean {
  return 'webkitdirectory' in document.createElement('input');
}

export function ImportPicker({ importing, pick }: { importing: boolean; pick(source: ImportSource): void }) {
  return (
    <>
      <p className="dialog-intro">
        Import Markdown from anywhere, including an Obsidian vault. Folders are kept, and <code>[[links]]</code> between notes keep working,
        even ones written as <code>[[Folder/Note#Heading]]</code>.
      </p>
      {importing ? (
        <p className="import-busy" role="status">
          <LoaderCircle size={16} className="spin" /> Reading your notes…
        </p>
      ) : (
        <div className="import-options">
          {supportsFolders() && (
            <SettingsRow
              icon={<FolderOpen size={18} />}
              title="A folder or Obsidian vault"
              small="Choose the vault folder; subfolders become Vellumry folders"
              onClick={() => pick('folder')}
            />
          )}
          <SettingsRow
            icon={<FileArchive size={18} />}
            title="A ZIP archive"
            small="A zipped vault, or a Vellumry export"
            onClick={() => pick('zip')}
          />
          <SettingsRow icon={<Files size={18} />} title="Markdown files" small="One or more .md files" onClick={() => pick('files')} />
        </div>
      )}
      <p className="storage-notice">
        Settings folders such as <code>.obsidian</code> are ignored, and notes already in your notebook are skipped. Images and other
        attachments are not imported yet; links to them stay in the text. Frontmatter is kept as written.
      </p>
    </>
  );
}
