import { useRenderCount } from '../ui/renderCount';
import {
  ArrowDownToLine,
  ArrowLeft,
  Bold,
  BookOpen,
  ChevronRight,
  Clock3,
  Cloud,
  CloudOff,
  Code,
  Copy,
  Ellipsis,
  Folder,
  Heading2,
  Italic,
  Link2,
  List,
  ListTodo,
  LoaderCircle,
  PanelLeftClose,
  PanelRightClose,
  PanelRightOpen,
  Plus,
  Replace,
  Search,
  Sparkles,
  Star,
  Trash2,
  Undo2,
  X,
} from 'lucide-react';
import type { ReactNode } from 'react';
import { SourceEditor } from '../editors/SourceEditor';
import { MAX_BODY, noteTags, noteToMarkdown } from '../model/notes';
import type { Note, ViewMode } from '../model/types';
import { errorText } from '../store/notebookStore';
import { folderTint, wordCount } from './derive';
import { offerDownload } from './download';
import { relativeDay, safeFileName } from './helpers';
import { IconButton } from './IconButton';
import type { WorkspaceApi } from './Workspace';

function exportNote(note: Note, showToast: (text: string) => void) {
  try {
    offerDownload(`${safeFileName(note.title)}.md`, noteToMarkdown(note), 'text/markdown;charset=utf-8');
  } catch (error) {
    showToast(errorText(error, 'This note could not be exported.'));
  }
}

const TOO_LONG = 'Split this into a second note: the limit is 500,000 characters.';

function SyncIndicator({ api }: { api: WorkspaceApi }) {
  const connected = Boolean(api.doc?.settings.sync);
  const busy = api.syncStatus === 'busy';
  const text = busy ? 'Syncing' : api.syncStatus === 'error' ? 'Sync needs attention' : connected ? 'Connected' : 'Local';
  return (
    <button
      type="button"
      className={`sync-indicator ${api.syncStatus}`}
      title={api.syncError || 'Free sync'}
      onClick={() => (connected ? api.syncNow() : api.set.dialog('sync'))}
    >
      {busy ? <LoaderCircle size={15} className="spin" /> : connected ? <Cloud size={15} /> : <CloudOff size={15} />}
      <span>{text}</span>
    </button>
  );
}

interface MenuEntry {
  label: string;
  icon: ReactNode;
  enabled: boolean;
  action(): void;
  hint?: string;
  danger?: boolean;
}

function NoteMenu({ api }: { api: WorkspaceApi }) {
  const note = api.selected;
  const live = note !== null && note.deletedAt === null;
  const close = () => api.set.noteMenuOpen(false);
  const entries: MenuEntry[] = [
    { label: 'Move to folder', icon: <Folder size={15} />, enabled: live, action: () => api.set.dialog('move') },
    { label: 'Duplicate note', icon: <Copy size={15} />, enabled: note !== null, action: () => note && api.duplicateNote(note) },
  ];
  entries.push(
    {
      label: 'Export Markdown',
      icon: <ArrowDownToLine size={15} />,
      enabled: note !== null,
      action: () => note && exportNote(note, api.showToast),
    },
    {
      label: api.focusMode ? 'Leave focus mode' : 'Focus mode',
      icon: <PanelLeftClose size={15} />,
      enabled: true,
      hint: 'Ctrl \\',
      action: () => api.set.focusMode(!api.focusMode),
    },
    { label: 'Find in note', icon: <Search size={15} />, enabled: note !== null, hint: 'Ctrl F', action: api.findInNote },
    {
      label: 'Find and replace',
      icon: <Replace size={15} />,
      enabled: live,
      hint: 'Ctrl H',
      action: () => api.findAndReplace(),
    },
  );
  if (live) {
    entries.push({
      label: 'Move to Trash',
      icon: <Trash2 size={15} />,
      enabled: true,
      danger: true,
      action: () => note && api.trashNote(note.id),
    });
  }
  return (
    <>
      <button type="button" className="menu-dismiss" aria-label="Dismiss note actions" onClick={close} />
      <div className="dropdown-menu" role="menu">
        {entries.map((entry) => (
          <button
            type="button"
            role="menuitem"
            key={entry.label}
            className={entry.danger ? 'danger' : undefined}
            disabled={!entry.enabled}
            onClick={() => {
              entry.action();
              close();
            }}
          >
            {entry.icon}
            <span>{entry.label}</span>
            {entry.hint && <kbd>{entry.hint}</kbd>}
          </button>
        ))}
      </div>
    </>
  );
}

function EditorHeader({ api }: { api: WorkspaceApi }) {
  const note = api.selected;
  return (
    <header className="editor-header">
      <div className="breadcrumbs">
        <IconButton
          label="Back to notes"
          className="back-to-notes"
          onClick={() => {
            api.set.notePane(false);
            api.set.focusMode(false);
          }}
        >
          <ArrowLeft size={17} />
        </IconButton>
        <Folder size={14} />
        <span>{note ? note.folder : 'Your notebook'}</span>
        <ChevronRight size={12} />
        <span className="breadcrumb-current">{note ? note.title : 'A fresh page'}</span>
      </div>
      <div className="editor-actions">
        <SyncIndicator api={api} />
        <span className="action-divider" />
        {api.inspectorShown ? (
          <IconButton label="Hide connections" active onClick={() => api.set.inspectorShown(false)}>
            <PanelRightClose size={17} />
          </IconButton>
        ) : (
          <IconButton label="Show connections" onClick={() => api.set.inspectorShown(true)}>
            <PanelRightOpen size={17} />
          </IconButton>
        )}
        <span className="menu-anchor">
          <IconButton label="Note actions" onClick={() => api.set.noteMenuOpen(!api.noteMenuOpen)}>
            <Ellipsis size={19} />
          </IconButton>
          {api.noteMenuOpen && <NoteMenu api={api} />}
        </span>
      </div>
    </header>
  );
}

const VIEW_BUTTONS: { view: ViewMode; label: string; icon: ReactNode }[] = [
  { view: 'read', label: 'Read', icon: <BookOpen size={14} /> },
  { view: 'write', label: 'Write', icon: <Code size={14} /> },
  { view: 'visual', label: 'Visual', icon: <Sparkles size={14} /> },
];

function NoteToolbar({ api, note }: { api: WorkspaceApi; note: Note }) {
  const trashed = note.deletedAt !== null;
  const view = api.doc?.settings.view ?? 'read';
  const insert = (before: string, after = '') => api.editorRef.current?.insert(before, after);
  return (
    <div className="note-toolbar">
      <div className="view-switch">
        {VIEW_BUTTONS.map((entry) => (
          <button
            type="button"
            key={entry.view}
            className={view === entry.view ? 'active' : undefined}
            disabled={trashed && entry.view !== 'read'}
            onClick={() => api.setView(entry.view)}
          >
            {entry.icon}
            {entry.label}
          </button>
        ))}
      </div>
      {view === 'write' && !trashed && (
        <div className="format-tools">
          <IconButton label="Bold" onClick={() => insert('**', '**')}>
            <Bold size={15} />
          </IconButton>
          <IconButton label="Italic" onClick={() => insert('*', '*')}>
            <Italic size={15} />
          </IconButton>
          <IconButton label="Heading" onClick={() => insert('\n## ')}>
            <Heading2 size={17} />
          </IconButton>
          <IconButton label="Bullet list" className="narrow-hidden" onClick={() => insert('\n- ')}>
            <List size={17} />
          </IconButton>
          <IconButton label="Checklist" className="narrow-hidden" onClick={() => insert('\n- [ ] ')}>
            <ListTodo size={17} />
          </IconButton>
          <IconButton label="Link a note" onClick={() => insert('[[', ']]')}>
            <Link2 size={15} />
          </IconButton>
        </div>
      )}
      <span className="toolbar-spacer" />
      <IconButton
        label={note.favorite ? 'Remove from favorites' : 'Add to favorites'}
        active={note.favorite}
        disabled={trashed}
        onClick={() => api.changeSelected({ favorite: !note.favorite })}
      >
        <Star size={16} fill={note.favorite ? 'currentColor' : 'none'} />
      </IconButton>
    </div>
  );
}

/** Stands in for the rendered Markdown until the read view arrives: the text as written. */
function PlainBody({ body }: { body: string }) {
  return <div className="prose plain-body">{body}</div>;
}

function NoteDocument({ api, note }: { api: WorkspaceApi; note: Note }) {
  const trashed = note.deletedAt !== null;
  const view = api.doc?.settings.view ?? 'read';
  const tint = folderTint(note.folder, api.folders);
  const tags = noteTags(note.body).slice(0, 2);
  const created = new Date(note.createdAt).toLocaleDateString(undefined, {
    month: 'long',
    day: 'numeric',
    year: 'numeric',
  });
  const onSourceChange = (text: string) => {
    if (text.length > MAX_BODY) {
      api.showToast(TOO_LONG);
      return;
    }
    api.changeNote(note.id, { body: text });
  };
  return (
    <article className="document" key={note.id}>
      <div className="document-eyebrow">
        <span className={`folder-dot folder-${tint}`} />
        <span>{note.folder}</span>
        <span className="eyebrow-separator">/</span>
        <span>{created}</span>
      </div>
      <input
        ref={api.titleRef}
        className="document-title"
        aria-label="Note title"
        maxLength={200}
        placeholder="Untitled"
        disabled={trashed}
        value={note.title}
        onChange={(event) => api.changeNote(note.id, { title: event.target.value })}
        onBlur={(event) => {
          if (event.target.value.trim() === '') api.changeNote(note.id, { title: 'Untitled' });
        }}
      />
      <div className="document-meta">
        <span>
          <Clock3 size={12} /> Edited {relativeDay(note.updatedAt).toLowerCase()}
        </span>
        <span>{wordCount(note.body)} words</span>
        {tags.map((tag) => (
          <button type="button" key={tag} onClick={() => api.selectScope(`tag:${tag}`)}>
            #{tag}
          </button>
        ))}
      </div>
      <div className="document-rule" />
      <div className="document-content" ref={api.contentRef}>
        {view === 'write' && !trashed ? (
          <SourceEditor key={note.id} ref={api.editorRef} value={note.body} notes={api.live} onChange={onSourceChange} />
        ) : (
          <PlainBody body={note.body} />
        )}
      </div>
    </article>
  );
}

export function MainArea({ api }: { api: WorkspaceApi }) {
  useRenderCount('MainArea');
  const note = api.selected;
  if (api.graphMode !== null) {
    return (
      <main className="workspace-main">
        <section className="graph-view graph-unavailable">
          <p>The graph view is not available in this version.</p>
          <IconButton label="Close graph" onClick={() => api.set.graphMode(null)}>
            <X size={16} />
          </IconButton>
        </section>
      </main>
    );
  }
  return (
    <main className="workspace-main">
      <EditorHeader api={api} />
      {note ? (
        <>
          <NoteToolbar api={api} note={note} />
          {note.deletedAt !== null && (
            <div className="trash-banner">
              <Trash2 size={15} />
              <span>This note is in Trash.</span>
              <button
                type="button"
                className="button secondary"
                onClick={() => {
                  api.restoreNote(note.id);
                  api.selectScope('all');
                }}
              >
                <Undo2 size={14} />
                Restore note
              </button>
            </div>
          )}
          <div className="document-scroll">
            <NoteDocument key={note.id} api={api} note={note} />
            <p className="document-footer">✧ A little clarity, one thought at a time.</p>
          </div>
        </>
      ) : (
        <div className="empty-document">
          <span className="empty-mark">
            <Sparkles size={32} />
          </span>
          <h2>Make room for a thought.</h2>
          <p>Choose a note, or start with a fresh page.</p>
          <button type="button" className="button primary" onClick={() => api.createNote()}>
            <Plus size={16} />
            Write a note
          </button>
        </div>
      )}
    </main>
  );
}
