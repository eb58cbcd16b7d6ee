// The root of the notebook window's page: learns the notebook's security status and
// opens the workspace once it is known and the notebook is not locked.

import { useCallback, useEffect, useState } from 'react';
import type { SecurityStatus } from '../bridge/types';
import { errorText, LOCKED_MESSAGE, notebookStore } from '../store/notebookStore';
import { LoadingScreen } from './LoadingScreen';
import { Workspace } from './Workspace';

export function WorkspaceRoot() {
  const [security, setSecurity] = useState<SecurityStatus | null>(null);
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    notebookStore.readSecurityStatus().then(
      (status) => {
        if (alive) setSecurity(status);
      },
      (failure: unknown) => {
        if (alive) setError(errorText(failure, 'Your notebook could not be opened.'));
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  const didLock = useCallback(() => {
    setSecurity((status) => (status ? { ...status, locked: true } : status));
  }, []);

  if (error) return <LoadingScreen error={error} />;
  if (!security) return <LoadingScreen error="" />;
  if (security.enabled && security.locked) {
    return (
      <main className="loading-screen vault-gate">
        <img src="./brand/vellumry-icon.svg" width={48} alt="" />
        <h1>Vellumry</h1>
        <p role="status">{LOCKED_MESSAGE}</p>
      </main>
    );
  }
  return <Workspace security={security} didLock={didLock} />;
}
