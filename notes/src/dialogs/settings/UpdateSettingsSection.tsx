// "Desktop updates": a plain stand-in until the update screens land.

export interface UpdateSettingsSectionProps {
  /** Saves the notebook and restarts into a downloaded update. */
  installUpdate(): void;
}

export function UpdateSettingsSection(_props: UpdateSettingsSectionProps) {
  return (
    <section className="settings-section">
      <h3>Desktop updates</h3>
      <p>Updates are checked for you in the background.</p>
    </section>
  );
}
