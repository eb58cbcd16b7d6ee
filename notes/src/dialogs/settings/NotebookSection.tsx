// "Your notebook": import, export, the folder on disk and moving it elsewhere.

import { ArrowDownToLine, ArrowRight, ArrowUpFromLine, Folder, FolderInput, LoaderCircle } from 'lucide-react';
import { SettingsRow } from '../../ui/SettingsRow';
import type { NotebookLocation, NotebookMove } from './useNotebookMove';

interface NotebookSectionProps {
  liveCount: number;
  encrypted: boolean;
  notebookFolder: string;
  location: NotebookLocation;
  move: NotebookMove;
  openImport(): void;
  exportNotes(): void;
}

export function NotebookSection({ liveCount, encrypted, notebookFolder, location, move, openImport, exportNotes }: NotebookSectionProps) {
  const known = notebookFolder !== '';
  return (
    <section className="settings-section">
      <h3>Your notebook</h3>
      <p>{liveCount} notes. Always yours to take with you.</p>
      <SettingsRow
        icon={<ArrowUpFromLine size={18} />}
        title="Import notes"
        small="Markdown files, folders, Obsidian vaults or ZIPs"
        onClick={openImport}
      />
      <SettingsRow
        icon={<ArrowDownToLine size={18} />}
        title={encrypted ? 'Export Markdown (decrypted)' : 'Export notebook'}
        small={encrypted ? 'Readable files in an unencrypted ZIP' : 'All your notes as Markdown in a ZIP file'}
        onClick={exportNotes}
      />
      {known && <SettingsRow icon={<Folder size={18} />} title="Open notebook folder" small={notebookFolder} onClick={location.reveal} />}
      {known && location.choose && move.chosen === null && (
        <SettingsRow
          icon={<FolderInput size={18} />}
          title="Move notebook folder…"
          small="Keep your notes on another drive, folder, or network location"
          onClick={move.choose}
          disabled={move.moving}
        />
      )}
      {move.chosen !== null && (
        <div className="move-confirm" role="group" aria-label="Move notebook">
          <p>
            Move your notebook to <strong>{move.chosen}</strong>?
          </p>
          <p>
            Vellumry copies every file, checks each copy, and only then switches to the new folder. Your current folder stays where it is,
            so you can remove it yourself once you've checked the new one.
            {encrypted && ' Your notebook will lock; unlock it again with the same password.'}
          </p>
          <div className="dialog-actions">
            <button type="button" className="button secondary" onClick={move.cancel} disabled={move.moving}>
              Cancel
            </button>
            <button type="button" className="button primary" onClick={move.move} disabled={move.moving}>
              {move.moving ? (
                <>
                  <LoaderCircle size={15} className="spin" /> Copying and checking…
                </>
              ) : (
                <>
                  Move notebook <ArrowRight size={15} />
                </>
              )}
            </button>
          </div>
        </div>
      )}
      {move.error !== '' && (
        <p className="error-message" role="alert">
          {move.error}
        </p>
      )}
    </section>
  );
}
