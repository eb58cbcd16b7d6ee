// "Across your devices": a plain stand-in until the sync client lands.

import { Cloud } from 'lucide-react';
import { SettingsRow } from '../../ui/SettingsRow';

export interface SyncSettingsSectionProps {
  /** Whether the settings hold a sync connection. */
  connected: boolean;
  /** Opens the sync dialog. */
  openSync(): void;
}

export function SyncSettingsSection({ connected, openSync }: SyncSettingsSectionProps) {
  return (
    <section className="settings-section">
      <h3>Across your devices</h3>
      <SettingsRow
        icon={<Cloud size={18} />}
        title="Free sync"
        small={connected ? 'Connected · encrypted on your device' : 'Connect your desktop and web notebooks'}
        onClick={openSync}
      />
    </section>
  );
}
