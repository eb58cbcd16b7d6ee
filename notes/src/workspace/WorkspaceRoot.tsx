// The root of the notebook window's page: the lock screen decides whether the workspace
// shows, and takes the window back whenever the notebook locks.

import { useState } from 'react';
import { LockScreen } from '../security/LockScreen';
import { notebookStore } from '../store/notebookStore';
import { AreaBoundary } from '../ui/AreaBoundary';
import { createCloseGuard } from './closeGuard';
import { useCloseRequests } from './useCloseRequests';
import { Workspace } from './Workspace';

export function WorkspaceRoot() {
  const [closeGuard] = useState(() => createCloseGuard(() => notebookStore.idle()));
  useCloseRequests(closeGuard);
  return (
    <AreaBoundary
      message="Something went wrong while opening your notebook. What was saved is kept; try again to open it."
      className="workspace-error"
    >
      <LockScreen store={notebookStore}>
        {(security, updateSecurity, didLock) => (
          <Workspace security={security} updateSecurity={updateSecurity} didLock={didLock} closeGuard={closeGuard} />
        )}
      </LockScreen>
    </AreaBoundary>
  );
}
