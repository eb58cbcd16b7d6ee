// "Desktop updates" in the settings dialog: the running version and the update actions.

import { DesktopUpdates } from '../../updates/DesktopUpdates';

export interface UpdateSettingsSectionProps {
  /** Saves the notebook and restarts into a downloaded update. */
  installUpdate(): void;
}

export function UpdateSettingsSection({ installUpdate }: UpdateSettingsSectionProps) {
  return <DesktopUpdates install={installUpdate} />;
}
