// "Make yourself at home": security, appearance, how notes open, the notebook itself, the
// devices and updates sections, and the about line.

import { Check, Moon, ShieldCheck, Sun } from 'lucide-react';
import type { Settings } from '../../model/types';
import { AboutLine } from './AboutLine';
import { NotebookSection } from './NotebookSection';
import { SettingsRow } from '../../ui/SettingsRow';
import { SyncSettingsSection } from './SyncSettingsSection';
import { UpdateSettingsSection } from './UpdateSettingsSection';
import type { SettingsValues } from '../dialogHostTypes';
import type { NotebookMove } from './useNotebookMove';

export interface SettingsDialogProps extends SettingsValues {
  settings: Settings;
  changeSettings(changes: Partial<Settings>): void;
  liveCount: number;
  move: NotebookMove;
  openDialog(dialog: 'security' | 'import' | 'sync'): void;
}

const THEMES = [
  { value: 'dark', label: 'Evening', icon: <Moon size={18} /> },
  { value: 'light', label: 'Daylight', icon: <Sun size={18} /> },
] as const;

const OPEN_IN = [
  ['last', 'The last mode I used'],
  ['per-note', 'The last mode I used for that note'],
  ['read', 'Read'],
  ['write', 'Write'],
  ['visual', 'Visual'],
] as const;

export function SettingsDialog(props: SettingsDialogProps) {
  const { settings, changeSettings, security, openDialog } = props;
  return (
    <>
      <section className="settings-section">
        <h3>Security</h3>
        <SettingsRow
          icon={<ShieldCheck size={18} />}
          title="Vault encryption"
          small={security.enabled ? 'Encrypted on this device · password protected' : 'Protect local notes with a vault password'}
          onClick={() => openDialog('security')}
        />
      </section>
      <section className="settings-section">
        <h3>Appearance</h3>
        <p>A space that feels like you.</p>
        <div className="theme-options">
          {THEMES.map((theme) => (
            <button
              type="button"
              key={theme.value}
              className={settings.theme === theme.value ? 'chosen' : undefined}
              aria-pressed={settings.theme === theme.value}
              onClick={() => changeSettings({ theme: theme.value })}
            >
              {theme.icon}
              {theme.label}
              {settings.theme === theme.value && <Check size={14} />}
            </button>
          ))}
        </div>
      </section>
      <section className="settings-section">
        <h3>
          <label htmlFor="open-in">Open notes in</label>
        </h3>
        <p>Choose the mode a note opens in.</p>
        <select
          id="open-in"
          className="text-field"
          value={settings.openIn}
          onChange={(event) => changeSettings({ openIn: event.target.value as Settings['openIn'] })}
        >
          {OPEN_IN.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </select>
      </section>
      <NotebookSection
        liveCount={props.liveCount}
        encrypted={security.enabled}
        notebookFolder={props.notebookFolder}
        location={props.location}
        move={props.move}
        openImport={() => openDialog('import')}
        exportNotes={props.exportNotes}
      />
      <SyncSettingsSection connected={settings.sync !== null} openSync={() => openDialog('sync')} />
      <UpdateSettingsSection installUpdate={props.installUpdate} />
      <AboutLine />
      <p className="storage-notice">Notes are saved in your notebook folder on this computer.</p>
    </>
  );
}
