// What each update element shows for a status: pure functions over UpdateStatus.

import type { UpdatePhase, UpdateStatus, UpdatesBridge } from '../bridge/types';
import { INSTALL_UPDATE_EVENT } from './installEvent';
import { notebookBridge } from '../bridge/client';

export type UpdateAction = 'update' | 'install';

export interface TitleBarNotice {
  phase: UpdatePhase;
  label: string;
  action: UpdateAction | null;
}

const TITLE_BAR_PHASES: readonly UpdatePhase[] = ['available', 'downloading', 'ready', 'installing'];

/** The title bar's notice, or null when the phase shows none. */
export function titleBarNotice(status: UpdateStatus | null): TitleBarNotice | null {
  if (!status || !TITLE_BAR_PHASES.includes(status.phase)) return null;
  switch (status.phase) {
    case 'available':
      return { phase: status.phase, label: `Update to Vellumry ${status.availableVersion ?? ''}`, action: 'update' };
    case 'downloading':
      return { phase: status.phase, label: `Downloading update · ${status.progress}%`, action: null };
    case 'ready':
      return { phase: status.phase, label: 'Restart to update', action: 'install' };
    default:
      return { phase: status.phase, label: 'Installing update…', action: null };
  }
}

/** The sidebar's notice text, or null when the phase shows none. */
export function sidebarNoticeLabel(status: UpdateStatus | null): string | null {
  if (!status) return null;
  if (status.phase === 'downloading') return `Downloading update · ${status.progress}%`;
  if (status.phase === 'ready') return 'Restart to update';
  if (status.phase === 'available') return `Update to ${status.availableVersion ?? ''}`;
  return null;
}

export function updateBusy(phase: UpdatePhase): boolean {
  return phase === 'checking' || phase === 'downloading' || phase === 'installing';
}

export const DOWNLOAD_SUFFIX = ' Vellumry saves your notes and restarts once it is verified.';
export const ACTION_ERROR = 'Could not finish that update action. Your notes are kept.';

/** The answer to a check asked for here that found nothing newer; `checkedAt` is its time. */
export function newestVersionLine(version: string, checkedAt: string): string {
  return `Vellumry ${version} is the newest version (checked at ${checkedAt}).`;
}

/**
 * The settings section's status line. A copy that cannot update itself shows how it is
 * updated (the program tells by how this copy was installed); a check asked for here says
 * when it ran, so that a check that fails as the one before did still shows that it ran.
 */
export function settingsStatusLine(
  status: UpdateStatus,
  actionError: string,
  startedHere: boolean,
  checkedAt: string | null = null,
): string {
  if (status.phase === 'unavailable') return status.message;
  if (actionError !== '') return actionError;
  if (startedHere && status.phase === 'downloading') return status.message + DOWNLOAD_SUFFIX;
  if (status.phase === 'current' && checkedAt !== null) return newestVersionLine(status.version, checkedAt);
  if ((status.phase === 'error' || status.phase === 'ready') && checkedAt !== null) return `${status.message} Checked at ${checkedAt}.`;
  return status.message;
}

/** Downloads, and installs at once when the download answers "ready". */
export async function downloadThenInstall(
  updates: Pick<UpdatesBridge, 'download'>,
  install: () => Promise<unknown> | void,
): Promise<UpdateStatus> {
  const status = await updates.download();
  if (status.phase === 'ready') await install();
  return status;
}

/** Asks for an installation: the workspace, while it exists, cancels the event and hands
 * over its own document; without it nothing is saved. */
export async function requestUpdateInstall(): Promise<void> {
  const event = new Event(INSTALL_UPDATE_EVENT, { cancelable: true });
  if (!window.dispatchEvent(event)) return;
  await notebookBridge()?.updates?.install(null);
}
