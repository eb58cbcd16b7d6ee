// Decides from the window's bridge what the page renders: a sticky-note window, or
// the notebook window with its start-up update gate, title bar and workspace.

import { createRoot } from 'react-dom/client';
import { attachToWindow, notebookBridge, stickyBridge } from '../bridge/client';
import { StickyNotePage } from '../sticky/StickyNotePage';
import { AreaBoundary } from '../ui/AreaBoundary';
import { WorkspaceRoot } from '../workspace/WorkspaceRoot';
import { TitleBar } from './TitleBar';
import { UpdateGate } from './UpdateGate';

export function bootstrap(): void {
  const element = document.getElementById('root');
  if (!element) return;
  attachToWindow();
  const root = createRoot(element);
  const sticky = stickyBridge();
  if (sticky) {
    document.documentElement.classList.add('sticky-frame');
    root.render(
      <AreaBoundary message="This sticky note ran into a problem. What you wrote is kept in your notebook." className="sticky-error">
        <StickyNotePage bridge={sticky} />
      </AreaBoundary>,
    );
    return;
  }
  const nativeTitleBar = notebookBridge()?.nativeTitleBar === true;
  if (nativeTitleBar) document.documentElement.classList.add('desktop-frame');
  root.render(
    <UpdateGate nativeTitleBar={nativeTitleBar}>
      {nativeTitleBar && <TitleBar />}
      <WorkspaceRoot />
    </UpdateGate>,
  );
}
