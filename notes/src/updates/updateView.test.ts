import { describe, expect, it, vi } from 'vitest';
import type { UpdatePhase, UpdateStatus } from '../bridge/types';
import { ACTION_ERROR, downloadThenInstall, settingsStatusLine, sidebarNoticeLabel, titleBarNotice } from './updateView';

function status(phase: UpdatePhase, extra: Partial<UpdateStatus> = {}): UpdateStatus {
  return {
    version: '1.3.3',
    channel: 'stable',
    phase,
    availableVersion: '1.4.0',
    progress: 42,
    message: `message of ${phase}`,
    queued: false,
    ...extra,
  };
}

describe('update notices by phase', () => {
  it.each([
    ['available', 'Update to Vellumry 1.4.0', 'update', 'Update to 1.4.0'],
    ['downloading', 'Downloading update · 42%', null, 'Downloading update · 42%'],
    ['ready', 'Restart to update', 'install', 'Restart to update'],
    ['installing', 'Installing update…', null, null],
    ['idle', null, null, null],
    ['checking', null, null, null],
    ['current', null, null, null],
    ['error', null, null, null],
    ['unavailable', null, null, null],
  ] as const)('%s', (phase, label, action, sidebar) => {
    const notice = titleBarNotice(status(phase));
    expect(notice?.label ?? null).toBe(label);
    expect(notice?.action ?? null).toBe(action);
    expect(sidebarNoticeLabel(status(phase))).toBe(sidebar);
  });

  it('shows nothing before a status arrived', () => {
    expect(titleBarNotice(null)).toBeNull();
    expect(sidebarNoticeLabel(null)).toBeNull();
  });
});

describe('settings status line', () => {
  it('prefers the action error, then the download suffix for a download started here', () => {
    const downloading = status('downloading', { message: 'Downloading and checking the update…' });
    expect(settingsStatusLine(downloading, 'Could not finish that update action. Your notes are kept.', true)).toBe(
      'Could not finish that update action. Your notes are kept.',
    );
    expect(settingsStatusLine(downloading, '', true)).toBe(
      'Downloading and checking the update… Vellumry saves your notes and restarts once it is verified.',
    );
    expect(settingsStatusLine(downloading, '', false)).toBe('Downloading and checking the update…');
    expect(settingsStatusLine(status('ready'), '', true)).toBe('message of ready');
    // A copy that cannot update itself says how it is updated: the program's sentence for it.
    expect(settingsStatusLine(status('unavailable'), ACTION_ERROR, false)).toBe('message of unavailable');
    // A check asked for here that found nothing newer answers with its time.
    expect(settingsStatusLine(status('current'), '', false, '14:05')).toBe('Vellumry 1.3.3 is the newest version (checked at 14:05).');
    expect(settingsStatusLine(status('current'), '', false)).toBe('message of current');
    // A failed check asked for here says when it ran, so a second one that fails alike shows it ran.
    expect(settingsStatusLine(status('error'), '', false, '14:05')).toBe('message of error Checked at 14:05.');
    expect(settingsStatusLine(status('ready'), '', false, '14:05')).toBe('message of ready Checked at 14:05.');
    expect(settingsStatusLine(status('available'), '', false, '14:05')).toBe('message of available');
    expect(settingsStatusLine(status('error'), '', false)).toBe('message of error');
  });
});

describe('downloadThenInstall', () => {
  it('installs only when the download answers ready', async () => {
    for (const [phase, installs] of [
      ['ready', 1],
      ['error', 0],
      ['available', 0],
    ] as const) {
      const install = vi.fn(async () => undefined);
      const answer = await downloadThenInstall({ download: async () => status(phase) }, install);
      expect(answer.phase).toBe(phase);
      expect(install).toHaveBeenCalledTimes(installs);
    }
  });

  it('passes a refused download on without installing', async () => {
    const install = vi.fn();
    await expect(downloadThenInstall({ download: () => Promise.reject(new Error('busy')) }, install)).rejects.toThrow('busy');
    expect(install).not.toHaveBeenCalled();
  });
});
