import { useRenderCount } from '../ui/renderCount';
import { Ellipsis, FileText, Menu, PanelLeftClose, PanelLeftOpen, Plus, Search, Star } from 'lucide-react';
import { memo } from 'react';
import { notePlainText } from '../model/notes';
import type { Note } from '../model/types';
import { scopeHeading, type SortOrder } from './derive';
import { relativeDay } from './helpers';
import { IconButton } from './IconButton';
import { VirtualList } from './VirtualList';
import type { ContextTarget, WorkspaceApi } from './Workspace';

const EXCERPT_UNITS = 125;

interface CardProps {
  note: Note;
  active: boolean;
  onOpen(id: string): void;
  onMenu(target: ContextTarget): void;
}

const NoteCard = memo(function NoteCard({ note, active, onOpen, onMenu }: CardProps) {
  const excerpt = notePlainText(note).slice(0, EXCERPT_UNITS);
  return (
    <button
      type="button"
      className={`note-card${active ? ' active' : ''}`}
      onClick={() => onOpen(note.id)}
      onContextMenu={(event) => {
        event.preventDefault();
        onMenu({ kind: 'note', id: note.id, position: { x: event.clientX, y: event.clientY } });
      }}
    >
      <span className="note-card-heading">
        <FileText size={15} />
        <h2>{note.title || 'Untitled'}</h2>
        {note.favorite && <Star size={12} className="starred" fill="currentColor" />}
      </span>
      <p>{excerpt || 'A fresh page. A little possibility.'}</p>
      <span className="note-card-meta">
        <span>{relativeDay(note.updatedAt)}</span>
        <span className="folder-chip">{note.folder}</span>
      </span>
    </button>
  );
});

export function NoteList({ api }: { api: WorkspaceApi }) {
  useRenderCount('NoteList');
  const { visible, scope, filter, sort } = api;
  const heading = scopeHeading(scope);
  const selectedId = api.doc?.settings.selectedId ?? null;
  const folderScope = scope.startsWith('folder:') ? scope.slice('folder:'.length) : null;
  const sectionHeading = scope === 'trash' ? 'DELETED NOTES' : sort === 'title' ? 'YOUR NOTES' : 'LATEST THOUGHTS';

  return (
    <section className="note-list" aria-label="Notes">
      <div className="panel-rail">
        <IconButton label="Expand note list" onClick={() => api.changeSettings({ listCollapsed: false })}>
          <PanelLeftOpen size={17} />
        </IconButton>
        <IconButton label="Create note (Ctrl N)" onClick={() => api.createNote()}>
          <Plus size={18} />
        </IconButton>
        <span className="rail-count" title={`${visible.length} notes in ${heading}`}>
          {visible.length}
        </span>
      </div>

      <div className="list-heading">
        <IconButton label="Open navigation" className="open-navigation" onClick={() => api.set.drawerOpen(true)}>
          <Menu size={18} />
        </IconButton>
        <h1>{heading}</h1>
        <span className="count-badge">{visible.length}</span>
        <span className="list-heading-actions">
          {folderScope !== null && (
            <span
              className="menu-trigger"
              onClick={(event) =>
                api.set.contextTarget({
                  kind: 'folder',
                  id: folderScope,
                  position: { x: event.clientX, y: event.clientY },
                })
              }
            >
              <IconButton label="Folder actions">
                <Ellipsis size={17} />
              </IconButton>
            </span>
          )}
          <span className="panel-toggle">
            <IconButton label="Collapse note list" onClick={() => api.changeSettings({ listCollapsed: true })}>
              <PanelLeftClose size={16} />
            </IconButton>
          </span>
          <IconButton label="Create note" onClick={() => api.createNote()}>
            <Plus size={19} />
          </IconButton>
        </span>
      </div>

      <div className="list-controls">
        <label>
          <Search size={14} />
          <input
            type="search"
            placeholder="Filter notes…"
            aria-label="Filter notes"
            value={filter}
            onChange={(event) => api.set.filter(event.target.value)}
          />
        </label>
        <select aria-label="Sort notes" value={sort} onChange={(event) => api.set.sort(event.target.value as SortOrder)}>
          <option value="updated">Last edited</option>
          <option value="title">A to Z</option>
        </select>
      </div>

      <div className="list-scroll">
        {visible.length > 0 ? (
          <>
            <div className="list-section-heading">{sectionHeading}</div>
            <VirtualList
              items={visible}
              estimate={130}
              render={(note) => (
                <NoteCard
                  note={note}
                  active={note.id === selectedId}
                  onOpen={api.openNote}
                  onMenu={api.set.contextTarget}
                />
              )}
            />
          </>
        ) : (
          <div className="empty-list">
            <FileText size={28} />
            {filter !== '' ? (
              <>
                <h2>No matching thoughts</h2>
                <p>Try a different word or phrase.</p>
              </>
            ) : scope === 'trash' ? (
              <>
                <h2>Nothing in Trash</h2>
                <p>Deleted notes will appear here.</p>
              </>
            ) : (
              <>
                <h2>Room for something new</h2>
                <p>Your next idea can start right here.</p>
                <button type="button" className="button secondary" onClick={() => api.createNote()}>
                  <Plus size={15} />
                  Write a note
                </button>
              </>
            )}
          </div>
        )}
      </div>

      <button type="button" className="new-note-button" onClick={() => api.createNote()}>
        <Plus size={16} />
        New note
        <kbd>Ctrl N</kbd>
      </button>
    </section>
  );
}
