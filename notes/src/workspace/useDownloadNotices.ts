// "download:done": the shell saved a file the page offered (or could not); the toast says
// where it went, since nothing else on the desktop shows it.

import { useEffect } from 'react';
import { downloadNotice } from '../lib/download';

export function useDownloadNotices(showToast: (text: string) => void): void {
  useEffect(() => {
    const bridge = window.quorvale;
    if (!bridge?.onDownload) return;
    return bridge.onDownload((outcome) => showToast(downloadNotice(outcome)));
  }, [showToast]);
}
