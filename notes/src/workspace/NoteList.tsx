import { Ellipsis, FileText, Menu, Plus, Search, Star } from 'lucide-react';
import { memo, useMemo, useSyncExternalStore } from 'react';
import '../theme/note-list.css';
import { noteExcerpt } from '../model/noteText';
import { scopeHeading, type SortOrder } from './derive';
import { relativeDay } from '../lib/format';
import { IconButton } from '../ui/IconButton';
import { menuPosition } from '../ui/menuPosition';
import { useRenderCount } from '../ui/renderCount';
import { VirtualList } from '../ui/VirtualList';
import type { NoteSource } from './noteSource';
import { CollapseButton, ExpandButton } from './PanelToggles';
import type { ContextTarget, UiAction, WorkspaceActions } from './workspaceTypes';

const EXCERPT_UNITS = 125;

interface CardProps {
  id: string;
  notes: NoteSource;
  active: boolean;
  onOpen(id: string): void;
  onMenu(action: UiAction): void;
}

/** Reads its own note, so that editing a note renders again only that note's card. */
const NoteCard = memo(function NoteCard({ id, notes, active, onOpen, onMenu }: CardProps) {
  const note = useSyncExternalStore(notes.subscribe, () => notes.note(id));
  if (!note) return null;
  const excerpt = noteExcerpt(note, EXCERPT_UNITS);
  return (
    <button
      type="button"
      className={`note-card${active ? ' active' : ''}`}
      onClick={() => onOpen(note.id)}
      onContextMenu={(event) => {
        event.preventDefault();
        const target: ContextTarget = { kind: 'note', id: note.id, position: menuPosition(event) };
        onMenu({ type: 'context', target });
      }}
    >
      <span className="note-card-heading">
        <FileText size={15} />
        {/* The whole title on hover, where the card cuts it short. */}
        <h2 title={note.title || 'Untitled'}>{note.title || 'Untitled'}</h2>
        {note.favorite && <Star size={12} className="starred" fill="currentColor" />}
      </span>
      {/* A new element for each new excerpt: WebKit keeps the first layout of a clamped box whose text grows. */}
      <p key={excerpt}>{excerpt || 'A fresh page. A little possibility.'}</p>
      <span className="note-card-meta">
        <span>{relativeDay(note.updatedAt)}</span>
        <span className="folder-chip">{note.folder}</span>
      </span>
    </button>
  );
});

interface NoteListProps {
  /** The listed notes' ids, in list order. */
  ids: readonly string[];
  notes: NoteSource;
  selectedId: string | null;
  scope: string;
  filter: string;
  sort: SortOrder;
  /** A folder's menu is open, which its button's tooltip would cover. */
  folderMenuOpen: boolean;
  actions: WorkspaceActions;
}

export const NoteList = memo(function NoteList({ ids, notes, selectedId, scope, filter, sort, folderMenuOpen, actions }: NoteListProps) {
  useRenderCount('NoteList');
  const items = useMemo(() => ids.map((id) => ({ id })), [ids]);
  const heading = scopeHeading(scope);
  const folderScope = scope.startsWith('folder:') ? scope.slice('folder:'.length) : null;
  const sectionHeading = scope === 'trash' ? 'DELETED NOTES' : sort === 'title' ? 'YOUR NOTES' : 'LATEST THOUGHTS';

  return (
    <section className="note-list" aria-label="Notes">
      <div className="panel-rail">
        <ExpandButton panel="list" actions={actions} />
        <IconButton label="Create note (Ctrl N)" onClick={() => actions.createNote()}>
          <Plus size={18} />
        </IconButton>
        <span className="rail-count" title={`${ids.length} notes in ${heading}`}>
          {ids.length}
        </span>
      </div>

      <div className="list-heading">
        <IconButton label="Open navigation" className="open-navigation" onClick={() => actions.ui({ type: 'drawer', open: true })}>
          <Menu size={18} />
        </IconButton>
        <h1>{heading}</h1>
        <span className="count-badge">{ids.length}</span>
        <span className="list-heading-actions">
          {folderScope !== null && (
            <span
              className="menu-trigger"
              onClick={(event) =>
                actions.ui({
                  type: 'context',
                  target: { kind: 'folder', id: folderScope, position: menuPosition(event) },
                })
              }
            >
              <IconButton label="Folder actions" tooltip={folderMenuOpen ? '' : undefined}>
                <Ellipsis size={17} />
              </IconButton>
            </span>
          )}
          <CollapseButton panel="list" actions={actions} />
          <IconButton label="Create note" onClick={() => actions.createNote()}>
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
            onChange={(event) => actions.ui({ type: 'filter', filter: event.target.value })}
          />
        </label>
        <select
          aria-label="Sort notes"
          value={sort}
          onChange={(event) => actions.ui({ type: 'sort', sort: event.target.value as SortOrder })}
        >
          <option value="updated">Last edited</option>
          <option value="title">A to Z</option>
        </select>
      </div>

      <div className="list-scroll">
        {ids.length > 0 ? (
          <>
            <div className="list-section-heading">{sectionHeading}</div>
            <VirtualList
              items={items}
              estimate={130}
              render={(item) => (
                <NoteCard id={item.id} notes={notes} active={item.id === selectedId} onOpen={actions.openNote} onMenu={actions.ui} />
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
                <button type="button" className="button secondary" onClick={() => actions.createNote()}>
                  <Plus size={15} />
                  Write a note
                </button>
              </>
            )}
          </div>
        )}
      </div>

      <button type="button" className="new-note-button" onClick={() => actions.createNote()}>
        <Plus size={16} />
        New note
        <kbd>Ctrl N</kbd>
      </button>
    </section>
  );
});
