// The workspace's notice. While a modal dialog is open everything outside it sits below its
// backdrop and takes no input, so the notice is shown inside the newest dialog instead: drawn
// above it, readable and dismissable.

import { CheckCheck, CircleAlert, X } from 'lucide-react';
import { useLayoutEffect, useState } from 'react';
import { createPortal } from 'react-dom';

import type { ToastNotice } from './workspaceTypes';

interface ToastProps {
  notice: ToastNotice;
  /** Changes whenever a dialog opens or closes. */
  layer: unknown;
  dismiss(): void;
}

function newestDialog(): HTMLDialogElement | null {
  const dialogs = document.querySelectorAll('dialog');
  return dialogs.length > 0 ? dialogs[dialogs.length - 1] : null;
}

export function Toast({ notice, layer, dismiss }: ToastProps) {
  const [host, setHost] = useState<HTMLDialogElement | null>(null);
  // The newest dialog is in the document only once the commit that mounts it is done; this
  // runs then, before the screen is drawn.
  // eslint-disable-next-line react-hooks/set-state-in-effect
  useLayoutEffect(() => setHost(newestDialog()), [layer]);
  const toast = (
    <div className={notice.tone === 'failure' ? 'toast failure' : 'toast'} role={notice.tone === 'failure' ? 'alert' : 'status'}>
      {notice.tone === 'failure' ? <CircleAlert size={17} /> : <CheckCheck size={17} />}
      <span>{notice.text}</span>
      <button type="button" aria-label="Dismiss notification" onClick={dismiss}>
        <X size={14} />
      </button>
    </div>
  );
  return host && host.isConnected ? createPortal(toast, host) : toast;
}
