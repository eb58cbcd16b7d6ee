import { useRenderCount } from '../ui/renderCount';
import {
  ArrowRight,
  ChevronDown,
  Clock3,
  Cloud,
  FileText,
  Folder,
  Hash,
  PanelLeftClose,
  PanelLeftOpen,
  Plus,
  Search,
  Settings as SettingsIcon,
  Sparkles,
  Star,
  Trash2,
  Waypoints,
} from 'lucide-react';
import { IconButton } from './IconButton';
import type { WorkspaceApi } from './Workspace';

const BRAND_ICON = './brand/vellumry-icon.svg';

export function Sidebar({ api }: { api: WorkspaceApi }) {
  useRenderCount('Sidebar');
  const { scope, live, folders, tags, doc, graphMode } = api;
  const connected = Boolean(doc?.settings.sync);
  const trashCount = doc ? doc.notes.length - live.length : 0;
  const favorites = live.filter((note) => note.favorite).length;
  const openSearch = () => {
    api.set.filter('');
    api.set.dialog('search');
  };
  const toggleGraphFromNav = () => {
    api.set.graphMode(graphMode === null ? 'all' : null);
    api.set.drawerOpen(false);
    api.set.notePane(true);
  };
  const folderCounts = new Map<string, number>();
  for (const note of live) folderCounts.set(note.folder, (folderCounts.get(note.folder) ?? 0) + 1);

  return (
    <aside className={`sidebar${api.drawerOpen ? ' open' : ''}`} aria-label="Notebook navigation">
      <div className="panel-rail">
        <IconButton label="Expand sidebar" onClick={() => api.changeSettings({ sidebarCollapsed: false })}>
          <PanelLeftOpen size={17} />
        </IconButton>
        <IconButton label="Search notes (Ctrl K)" onClick={openSearch}>
          <Search size={17} />
        </IconButton>
        <IconButton label="All notes" active={scope === 'all'} onClick={() => api.selectScope('all')}>
          <FileText size={17} />
        </IconButton>
        <IconButton label="Favorites" active={scope === 'favorites'} onClick={() => api.selectScope('favorites')}>
          <Star size={17} />
        </IconButton>
        <IconButton
          label="Graph view (Ctrl G)"
          active={graphMode !== null}
          onClick={() => api.set.graphMode(graphMode === null ? 'all' : null)}
        >
          <Waypoints size={17} />
        </IconButton>
        <IconButton label="Trash" active={scope === 'trash'} onClick={() => api.selectScope('trash')}>
          <Trash2 size={17} />
        </IconButton>
        <span className="rail-spacer" />
        <IconButton label="Settings" onClick={() => api.set.dialog('settings')}>
          <SettingsIcon size={17} />
        </IconButton>
      </div>

      <div className="brand-row">
        <a
          className="brand"
          href="#"
          onClick={(event) => {
            event.preventDefault();
            api.selectScope('all');
          }}
        >
          <img src={BRAND_ICON} width={36} height={36} alt="" />
          <span>
            <strong className="wordmark">Vellumry</strong>
            <small>A little space to think.</small>
          </span>
        </a>
        <span className="panel-toggle">
          <IconButton label="Collapse sidebar" onClick={() => api.changeSettings({ sidebarCollapsed: true })}>
            <PanelLeftClose size={16} />
          </IconButton>
        </span>
      </div>

      <button type="button" className="workspace-switch" onClick={() => api.set.dialog('settings')}>
        <span className="workspace-avatar">V</span>
        <span className="workspace-name">
          Your notebook
          <small>Personal workspace</small>
        </span>
        <ChevronDown size={14} />
      </button>

      <button type="button" className="search-launch" onClick={openSearch}>
        <Search size={16} />
        <span>Search anything</span>
        <kbd>Ctrl K</kbd>
      </button>

      <div className="nav-group-label">WORKSPACE</div>
      <nav className="main-nav">
        <button type="button" className={scope === 'all' ? 'selected' : ''} onClick={() => api.selectScope('all')}>
          <FileText size={17} />
          <span>All notes</span>
          <span className="count">{live.length}</span>
        </button>
        <button
          type="button"
          className={scope === 'favorites' ? 'selected' : ''}
          onClick={() => api.selectScope('favorites')}
        >
          <Star size={17} />
          <span>Favorites</span>
          <span className="count">{favorites}</span>
        </button>
        <button type="button" className={scope === 'recent' ? 'selected' : ''} onClick={() => api.selectScope('recent')}>
          <Clock3 size={17} />
          <span>Recent</span>
        </button>
        <button
          type="button"
          className={graphMode !== null ? 'selected' : ''}
          aria-pressed={graphMode !== null}
          onClick={toggleGraphFromNav}
        >
          <Waypoints size={17} />
          <span>Graph view</span>
          <kbd>Ctrl G</kbd>
        </button>
      </nav>

      <div className="nav-group-label">
        FOLDERS
        <IconButton label="New folder" onClick={() => api.openFolderDialog('folder', '')}>
          <Plus size={15} />
        </IconButton>
      </div>
      <nav className="folder-nav">
        {folders.map((folder) => (
          <button
            type="button"
            key={folder}
            className={scope === `folder:${folder}` ? 'selected' : ''}
            onClick={() => api.selectScope(`folder:${folder}`)}
            onContextMenu={(event) => {
              event.preventDefault();
              api.set.contextTarget({ kind: 'folder', id: folder, position: { x: event.clientX, y: event.clientY } });
            }}
          >
            <Folder size={16} />
            <span className="folder-name">{folder}</span>
            <span className="count">{folderCounts.get(folder) ?? 0}</span>
          </button>
        ))}
      </nav>

      <div className="nav-group-label tags-label">
        TAGS <span className="count">{tags.length}</span>
      </div>
      <div className="tag-nav">
        {tags.map((tag) => (
          <button
            type="button"
            key={tag}
            className={scope === `tag:${tag}` ? 'selected' : ''}
            onClick={() => api.selectScope(`tag:${tag}`)}
          >
            <Hash size={14} />
            {tag}
          </button>
        ))}
      </div>

      <div className="sidebar-bottom">
        <button type="button" className="sync-card" onClick={() => api.set.dialog('sync')}>
          <span className="cloud-symbol">
            <Cloud size={20} />
          </span>
          <span>
            {connected ? 'Your notes, connected' : 'Your notes, everywhere'}
            <small>{connected ? 'Encrypted sync is connected' : 'Free sync. Every thought, together.'}</small>
          </span>
          <ArrowRight size={15} />
        </button>
        <div className="bottom-nav">
          <button type="button" className={scope === 'trash' ? 'selected' : ''} onClick={() => api.selectScope('trash')}>
            <Trash2 size={16} />
            <span>Trash</span>
            {trashCount > 0 && <span className="count">{trashCount}</span>}
          </button>
          <IconButton label="Settings" onClick={() => api.set.dialog('settings')}>
            <SettingsIcon size={16} />
          </IconButton>
        </div>
        <p className="made-by">
          Made by Quorvale Software <Sparkles size={11} />
        </p>
      </div>
    </aside>
  );
}
