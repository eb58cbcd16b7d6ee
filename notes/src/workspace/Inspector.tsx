import { ArrowRight, FileText, Folder, Link2, List, ShieldCheck, Waypoints } from 'lucide-react';
import { memo, useMemo } from 'react';
import '../theme/inspector.css';
import type { OutlineEntry } from './derive';
import { useRenderCount } from '../ui/renderCount';
import { VirtualList } from '../ui/VirtualList';
import type { BacklinkCard } from './useWorkspaceView';
import type { WorkspaceActions } from './workspaceTypes';

interface InspectorProps {
  outlineTab: boolean;
  /** Whether a note that is not in Trash is selected. */
  noteLive: boolean;
  outgoing: readonly string[];
  backlinks: readonly BacklinkCard[];
  outlineEntries: readonly OutlineEntry[];
  actions: WorkspaceActions;
}

/** Estimated heights of a card in each list, before one is measured. */
const TARGET_ESTIMATE = 46;
const BACKLINK_ESTIMATE = 120;

export const Inspector = memo(function Inspector({ outlineTab, noteLive, outgoing, backlinks, outlineEntries, actions }: InspectorProps) {
  useRenderCount('Inspector');
  // A long note links to hundreds of notes: the cards are drawn near the screen only.
  const targets = useMemo(() => outgoing.map((target) => ({ id: target })), [outgoing]);
  return (
    <aside className="inspector" aria-label="Note connections">
      <div className="inspector-tabs">
        <button type="button" className={outlineTab ? undefined : 'active'} onClick={() => actions.ui({ type: 'outline-tab', on: false })}>
          <Link2 size={14} />
          Connections
        </button>
        <button type="button" className={outlineTab ? 'active' : undefined} onClick={() => actions.ui({ type: 'outline-tab', on: true })}>
          <List size={15} />
          Outline
        </button>
      </div>
      <div className="inspector-content">
        {outlineTab ? (
          <>
            <div className="inspector-label">
              IN THIS NOTE <span className="count">{outlineEntries.length}</span>
            </div>
            {outlineEntries.length > 0 ? (
              outlineEntries.map((entry, index) => (
                <button
                  type="button"
                  key={`${index}-${entry.text}`}
                  className="outline-link"
                  style={{ paddingLeft: 12 + 10 * (entry.level - 1) }}
                  onClick={() => actions.showHeading(entry.text)}
                >
                  {entry.text}
                </button>
              ))
            ) : (
              <p className="inspector-hint">Add a heading to give your thoughts a little structure.</p>
            )}
          </>
        ) : (
          <>
            {noteLive && (
              <button type="button" className="local-graph-button" onClick={() => actions.ui({ type: 'local-graph' })}>
                <Waypoints size={14} />
                Open local graph
              </button>
            )}
            <div className="inspector-label">
              LINKED FROM HERE <span className="count">{outgoing.length}</span>
            </div>
            {outgoing.length > 0 ? (
              <VirtualList
                items={targets}
                estimate={TARGET_ESTIMATE}
                render={({ id: target }) => (
                  <button type="button" className="connection-card" onClick={() => actions.openLink(target)}>
                    <FileText size={14} />
                    <span>{target}</span>
                    <ArrowRight size={12} />
                  </button>
                )}
              />
            ) : (
              <p className="inspector-hint">
                Type <code>[[</code> to connect this note to another idea.
              </p>
            )}
            <div className="inspector-label">
              BACKLINKS <span className="count">{backlinks.length}</span>
            </div>
            <p className="inspector-description">Thoughts that lead back here.</p>
            {backlinks.length > 0 ? (
              <VirtualList
                items={backlinks}
                estimate={BACKLINK_ESTIMATE}
                render={(other) => (
                  <button
                    type="button"
                    className="backlink-card"
                    onClick={() => {
                      actions.selectScope('all');
                      actions.openNote(other.id);
                    }}
                  >
                    <span className="backlink-label">
                      <FileText size={14} />
                      {other.title}
                    </span>
                    <p>{other.excerpt}</p>
                    <span className="backlink-folder">
                      <Folder size={11} />
                      {other.folder}
                    </span>
                  </button>
                )}
              />
            ) : (
              <div className="no-backlinks">
                <Link2 size={23} />
                <p>
                  A connection starts
                  <br />
                  with a single link.
                </p>
              </div>
            )}
            <div className="connection-tip">
              <span>✧</span>
              <h3>Follow your curiosity.</h3>
              <p>The best ideas often live between your notes.</p>
            </div>
          </>
        )}
      </div>
      <div className="inspector-bottom">
        <ShieldCheck size={13} />
        Your thoughts. Your space.
      </div>
    </aside>
  );
});
