import { memo } from 'react';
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
        {body !== null ? `${wordCount(body)} words` : `${liveCount} notes`}
        <span className="status-separator">·</span>
        Markdown
      </span>
    </footer>
  );
});
