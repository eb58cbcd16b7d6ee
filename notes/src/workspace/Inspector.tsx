import { useRenderCount } from '../ui/renderCount';
import { ArrowRight, FileText, Folder, Link2, List, ShieldCheck, Waypoints } from 'lucide-react';
import { notePlainText } from '../model/notes';
import { headingSlug } from './slug';
import type { WorkspaceApi } from './Workspace';

export function Inspector({ api }: { api: WorkspaceApi }) {
  useRenderCount('Inspector');
  const note = api.selected;
  const openHeading = (text: string) => {
    api.setView('read');
    window.setTimeout(() => document.getElementById(headingSlug(text))?.scrollIntoView({ behavior: 'smooth' }), 80);
  };
  return (
    <aside className="inspector" aria-label="Note connections">
      <div className="inspector-tabs">
        <button type="button" className={api.outlineTab ? undefined : 'active'} onClick={() => api.set.outlineTab(false)}>
          <Link2 size={14} />
          Connections
        </button>
        <button type="button" className={api.outlineTab ? 'active' : undefined} onClick={() => api.set.outlineTab(true)}>
          <List size={15} />
          Outline
        </button>
      </div>
      <div className="inspector-content">
        {api.outlineTab ? (
          <>
            <div className="inspector-label">
              IN THIS NOTE <span className="count">{api.outlineEntries.length}</span>
            </div>
            {api.outlineEntries.length > 0 ? (
              api.outlineEntries.map((entry, index) => (
                <button
                  type="button"
                  key={`${index}-${entry.text}`}
                  className="outline-link"
                  style={{ paddingLeft: 12 + 10 * (entry.level - 1) }}
                  onClick={() => openHeading(entry.text)}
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
            {note && note.deletedAt === null && (
              <button
                type="button"
                className="local-graph-button"
                onClick={() => {
                  api.set.graphMode('local');
                  api.set.notePane(true);
                }}
              >
                <Waypoints size={14} />
                Open local graph
              </button>
            )}
            <div className="inspector-label">
              LINKED FROM HERE <span className="count">{api.outgoing.length}</span>
            </div>
            {api.outgoing.length > 0 ? (
              api.outgoing.map((target) => (
                <button type="button" key={target} className="connection-card" onClick={() => api.openLink(target)}>
                  <FileText size={14} />
                  <span>{target}</span>
                  <ArrowRight size={12} />
                </button>
              ))
            ) : (
              <p className="inspector-hint">
                Type <code>[[</code> to connect this note to another idea.
              </p>
            )}
            <div className="inspector-label">
              BACKLINKS <span className="count">{api.backlinks.length}</span>
            </div>
            <p className="inspector-description">Thoughts that lead back here.</p>
            {api.backlinks.length > 0 ? (
              api.backlinks.map((other) => (
                <button
                  type="button"
                  key={other.id}
                  className="backlink-card"
                  onClick={() => {
                    api.selectScope('all');
                    api.openNote(other.id);
                  }}
                >
                  <span className="backlink-label">
                    <FileText size={14} />
                    {other.title}
                  </span>
                  <p>{notePlainText(other).slice(0, 100)}</p>
                  <span className="backlink-folder">
                    <Folder size={11} />
                    {other.folder}
                  </span>
                </button>
              ))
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
}
