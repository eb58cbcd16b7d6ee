import type { ReactNode } from 'react';

/**
 * Stands before the notebook while the start-up update check runs. Until that check is
 * wired in, the gate opens at once.
 */
export function UpdateGate({ children }: { nativeTitleBar: boolean; children: ReactNode }) {
  return <>{children}</>;
}
