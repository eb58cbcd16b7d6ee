import {
  ArrowRight,
  ChevronDown,
  Clock3,
  Cloud,
  FileText,
  Folder,
  Hash,
  Plus,
  Search,
  Settings as SettingsIcon,
  Sparkles,
  Star,
  Trash2,
  Waypoints,
} from 'lucide-react';
import { memo } from 'react';
import '../theme/sidebar.css';
import { IconButton } from '../ui/IconButton';
import { menuPosition } from '../ui/menuPosition';
import { useRenderCount } from '../ui/renderCount';
import { SidebarUpdateNotice } from '../updates/SidebarUpdateNotice';
import type { GraphMode, WorkspaceActions } from './workspaceTypes';
import { CollapseButton, ExpandButton } from './PanelToggles';

const BRAND_ICON = './brand/vellumry-icon.svg';

interface SidebarProps {
  scope: string;
  graphMode: GraphMode;
  drawerOpen: boolean;
  connected: boolean;
  liveCount: number;
  favoriteCount: number;
  trashCount: number;
  folders: readonly string[];
  /** Live notes in each folder, in the order of `folders`. */
  folderCounts: readonly number[];
  tags: readonly string[];
  actions: WorkspaceActions;
}

export const Sidebar = memo(function Sidebar({
  scope,
  graphMode,
  drawerOpen,
  connected,
  liveCount,
  favoriteCount,
  trashCount,
  folders,
  folderCounts,
  tags,
  actions,
}: SidebarProps) {
  useRenderCount('Sidebar');
  const openSearch = () => actions.ui({ type: 'search' });
  const toggleGraphFromNav = () => actions.ui({ type: 'toggle-graph' });

  return (
    <aside className={`sidebar${drawerOpen ? ' open' : ''}`} aria-label="Notebook navigation">
      <div className="panel-rail">
        <ExpandButton panel="sidebar" actions={actions} />
        <IconButton label="Search notes (Ctrl K)" onClick={openSearch}>
          <Search size={17} />
        </IconButton>
        <IconButton label="All notes" active={scope === 'all'} onClick={() => actions.selectScope('all')}>
          <FileText size={17} />
        </IconButton>
        <IconButton label="Favorites" active={scope === 'favorites'} onClick={() => actions.selectScope('favorites')}>
          <Star size={17} />
        </IconButton>
        <IconButton
          label="Graph view (Ctrl G)"
          active={graphMode !== null}
          onClick={() => actions.ui({ type: 'graph', mode: graphMode === null ? 'all' : null })}
        >
          <Waypoints size={17} />
        </IconButton>
        <IconButton label="Trash" active={scope === 'trash'} onClick={() => actions.selectScope('trash')}>
          <Trash2 size={17} />
        </IconButton>
        <span className="rail-spacer" />
        <IconButton label="Settings" onClick={() => actions.ui({ type: 'dialog', dialog: 'settings' })}>
          <SettingsIcon size={17} />
        </IconButton>
      </div>

      <div className="brand-row">
        <a
          className="brand"
          href="#"
          onClick={(event) => {
            event.preventDefault();
            actions.selectScope('all');
          }}
        >
          <img src={BRAND_ICON} width={36} height={36} alt="" />
          <span>
            <strong className="wordmark">Vellumry</strong>
            <small>A little space to think.</small>
          </span>
        </a>
        <CollapseButton panel="sidebar" actions={actions} />
      </div>

      <button type="button" className="workspace-switch" onClick={() => actions.ui({ type: 'dialog', dialog: 'settings' })}>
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
        <button type="button" className={scope === 'all' ? 'selected' : ''} onClick={() => actions.selectScope('all')}>
          <FileText size={17} />
          <span>All notes</span>
          <span className="count">{liveCount}</span>
        </button>
        <button type="button" className={scope === 'favorites' ? 'selected' : ''} onClick={() => actions.selectScope('favorites')}>
          <Star size={17} />
          <span>Favorites</span>
          <span className="count">{favoriteCount}</span>
        </button>
        <button type="button" className={scope === 'recent' ? 'selected' : ''} onClick={() => actions.selectScope('recent')}>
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
        <IconButton label="New folder" onClick={() => actions.openFolderDialog('folder', '')}>
          <Plus size={15} />
        </IconButton>
      </div>
      <nav className="folder-nav">
        {folders.map((folder, index) => (
          <button
            type="button"
            key={folder}
            className={scope === `folder:${folder}` ? 'selected' : ''}
            onClick={() => actions.selectScope(`folder:${folder}`)}
            onContextMenu={(event) => {
              event.preventDefault();
              actions.ui({
                type: 'context',
                target: { kind: 'folder', id: folder, position: menuPosition(event) },
              });
            }}
          >
            <Folder size={16} />
            <span className="folder-name">{folder}</span>
            <span className="count">{folderCounts[index]}</span>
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
            onClick={() => actions.selectScope(`tag:${tag}`)}
          >
            <Hash size={14} />
            {tag}
          </button>
        ))}
      </div>

      <div className="sidebar-bottom">
        <SidebarUpdateNotice openSettings={() => actions.ui({ type: 'dialog', dialog: 'settings' })} />
        <button type="button" className="sync-card" onClick={() => actions.ui({ type: 'dialog', dialog: 'sync' })}>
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
          <button type="button" className={scope === 'trash' ? 'selected' : ''} onClick={() => actions.selectScope('trash')}>
            <Trash2 size={16} />
            <span>Trash</span>
            {trashCount > 0 && <span className="count">{trashCount}</span>}
          </button>
          <IconButton label="Settings" onClick={() => actions.ui({ type: 'dialog', dialog: 'settings' })}>
            <SettingsIcon size={16} />
          </IconButton>
        </div>
        <p className="made-by">
          Made by Quorvale Software <Sparkles size={11} />
        </p>
      </div>
    </aside>
  );
});
