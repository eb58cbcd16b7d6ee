// Downloads offered by the page: a temporary object address behind a download link,
// released after 30 seconds; the shell saves the file and says where.

export const DOWNLOAD_RELEASE_MS = 30_000;

/** The current date in UTC as YYYY-MM-DD (file names of downloads carry it). */
export function utcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

export function offerDownload(fileName: string, content: BlobPart, type: string): void {
  const url = URL.createObjectURL(new Blob([content], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.rel = 'noopener';
  document.body.append(link);
  link.click();
  link.remove();
  window.setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_RELEASE_MS);
}
