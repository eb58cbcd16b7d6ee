// Small helpers of the workspace that other modules share.

import { MAX_NOTES } from '../model/notes';

export const DAY_MS = 86_400_000;

export function safeFileName(text: string): string {
  const cleaned = text.replace(/[<>:"/\\|?*\u0000-\u001f]/g, '-').replace(/[. ]+$/, '');
  let cut = cleaned.slice(0, 100);
  const last = cut.charCodeAt(cut.length - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut = cut.slice(0, -1);
  return cut === '' ? 'Untitled' : cut;
}

export function relativeDay(time: number, now: number = Date.now()): string {
  const days = Math.floor((now - time) / DAY_MS);
  if (days === 0) return 'Today';
  if (days === 1) return 'Yesterday';
  return new Date(time).toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
}

/** The workspace refuses to add notes past the notebook's limit instead of letting every save fail. */
export const NOTEBOOK_FULL =
  'This notebook already holds 10,000 notes, the most it can keep, so no note was added.';

export function hasRoomForNote(count: number): boolean {
  return count < MAX_NOTES;
}

export function saveFailureToast(message: string): string {
  const trimmed = message.endsWith('.') ? message.slice(0, -1) : message;
  return `Could not save your latest changes: ${trimmed}. Export a copy now.`;
}
