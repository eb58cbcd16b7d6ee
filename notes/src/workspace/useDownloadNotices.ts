// "download:done": the shell saved a file the page offered (or could not); the toast says
// where it went, since nothing else on the desktop shows it. The sentence is added to the
// notice already shown ("… has been exported."), which may carry advice of its own.

import { useEffect } from 'react';
import { downloadNotice } from './downloadNotice';
import { notebookBridge } from '../bridge/client';
import type { ShowToast } from './workspaceTypes';

export function useDownloadNotices(addToast: ShowToast): void {
  useEffect(() => {
    const bridge = notebookBridge();
    if (!bridge?.onDownload) return;
    return bridge.onDownload((outcome) => addToast(downloadNotice(outcome), outcome.ok ? 'done' : 'failure'));
  }, [addToast]);
}
