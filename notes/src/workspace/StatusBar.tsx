import { memo, useDeferredValue, useMemo } from 'react';
import '../theme/status-bar.css';
import { useRenderCount } from '../ui/renderCount';
import { wordCount } from './derive';
import { SAVE_FAILED } from './workspaceTypes';

interface StatusBarProps {
  saveStatus: string;
  /** The selected note's text, or null when no note is selected. */
  body: string | null;
  liveCount: number;
}

export const StatusBar = memo(function StatusBar({ saveStatus, body, liveCount }: StatusBarProps) {
  useRenderCount('StatusBar');
  // Counted in a render of its own after a keystroke: the count never holds up typing.
  const countedBody = useDeferredValue(body);
  const words = useMemo(() => (countedBody === null ? 0 : wordCount(countedBody)), [countedBody]);
  return (
    <footer className="statusbar">
      <span className="status-save">
        <span className={`status-dot${saveStatus === SAVE_FAILED ? ' error-dot' : ''}`} />
        {saveStatus}
      </span>
      <span className="status-shortcuts">
        <kbd>Ctrl K</kbd> to find anything
        <span className="status-separator">·</span>
        <kbd>Ctrl N</kbd> for a fresh thought
      </span>
      <span className="status-right">
        {countedBody !== null ? `${words} words` : `${liveCount} notes`}
        <span className="status-separator">·</span>
        Markdown
      </span>
    </footer>
  );
});
