// A dialog that fails while rendering becomes a small dialog saying so, which closes like
// any other; the window behind it keeps working.

import type { ReactNode } from 'react';
import { AreaBoundary } from '../ui/AreaBoundary';
import { DialogShell } from '../ui/DialogShell';

interface DialogBoundaryProps {
  /** The open dialog's name: another dialog starts afresh. */
  dialog: string | null;
  close(): void;
  children: ReactNode;
}

export function DialogBoundary({ dialog, close, children }: DialogBoundaryProps) {
  return (
    <AreaBoundary
      message="This dialog ran into a problem and cannot be shown. Your notes are not affected."
      leave={{ label: 'Close', run: close }}
      resetKeys={[dialog]}
      frame={(content) => (
        <DialogShell title="Something went wrong" close={close}>
          {content}
        </DialogShell>
      )}
    >
      {children}
    </AreaBoundary>
  );
}
