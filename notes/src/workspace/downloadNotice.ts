// The sentence for a download the shell finished: where the file went, or why it did not.

import type { DownloadOutcome } from '../bridge/types';

/** The notice for a finished download: the file's folder and final name, or the reason it failed. */
export function downloadNotice(outcome: DownloadOutcome): string {
  if (outcome.ok) return `Saved “${outcome.name}” in ${outcome.folder}.`;
  const reason = /[.!?]$/.test(outcome.error) ? outcome.error : `${outcome.error}.`;
  return `“${outcome.name}” could not be saved. ${reason}`;
}
