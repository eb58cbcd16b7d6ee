// The selected note: its toolbar (view switch, formatting, favorite) and the document
// with its title, details and body in the editor, the read view or as text.

import { BookOpen, Bold, Clock3, Code, Heading2, Italic, Link2, List, ListTodo, Sparkles, Star } from 'lucide-react';
import { lazy, Suspense, useCallback, useDeferredValue, useMemo, useRef, type KeyboardEvent, type ReactNode, type RefObject } from 'react';
import { SourceEditor, type SourceEditorHandle } from '../editors/SourceEditor';
import { relativeDay } from '../lib/format';
import { MAX_BODY } from '../model/limits';
import { tagsOfNote, toggleTask } from '../model/noteText';
import type { Note, ViewMode } from '../model/types';
import type { ReadWorkers } from '../read/readWorkers';
import { AfterOneTurn } from '../ui/AfterOneTurn';
import { AreaBoundary } from '../ui/AreaBoundary';
import { IconButton } from '../ui/IconButton';
import type { VisualEditorHandle } from '../visual/VisualEditor';
import { folderTint, wordCount } from './derive';
import type { WorkspaceActions } from './workspaceTypes';

// The Markdown renderer is a chunk of its own, so the start-up bundle stays small; it is
// fetched as soon as this module loads, before any note asks for it.
const readViewChunk = import('../read/ReadView');
const ReadView = lazy(() => readViewChunk.then((module) => ({ default: module.ReadView })));
const VisualEditor = lazy(() => import('../visual/VisualEditor').then((module) => ({ default: module.VisualEditor })));

const EDITOR_FAILED = 'This note could not be shown here because of an error. What you wrote is kept.';
const TOO_LONG = 'Split this into a second note: the limit is 500,000 characters.';

const VIEW_BUTTONS: { view: ViewMode; label: string; icon: ReactNode }[] = [
  { view: 'read', label: 'Read', icon: <BookOpen size={14} /> },
  { view: 'write', label: 'Write', icon: <Code size={14} /> },
  { view: 'visual', label: 'Visual', icon: <Sparkles size={14} /> },
];

interface NoteToolbarProps {
  note: Note;
  view: ViewMode;
  editor: RefObject<SourceEditorHandle | null>;
  actions: WorkspaceActions;
}

export function NoteToolbar({ note, view, editor, actions }: NoteToolbarProps) {
  const trashed = note.deletedAt !== null;
  const insert = (before: string, after = '') => editor.current?.insert(before, after);
  return (
    <div className="note-toolbar">
      <div className="view-switch">
        {VIEW_BUTTONS.map((entry) => (
          <button
            type="button"
            key={entry.view}
            className={view === entry.view ? 'active' : undefined}
            disabled={trashed && entry.view !== 'read'}
            onClick={() => actions.setView(entry.view)}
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
        onClick={() => actions.changeSelected({ favorite: !note.favorite })}
      >
        <Star size={16} fill={note.favorite ? 'currentColor' : 'none'} />
      </IconButton>
    </div>
  );
}

interface NoteDocumentProps {
  note: Note;
  view: ViewMode;
  live: readonly Note[];
  folders: readonly string[];
  title: RefObject<HTMLInputElement | null>;
  content: RefObject<HTMLDivElement | null>;
  editor: RefObject<SourceEditorHandle | null>;
  actions: WorkspaceActions;
  readWorkers?: ReadWorkers;
}

export function NoteDocument({ note, view, live, folders, title, content, editor, actions, readWorkers }: NoteDocumentProps) {
  const trashed = note.deletedAt !== null;
  const tint = folderTint(note.folder, folders);
  // Tags and the word count follow typing in a render of their own, after the keystroke is saved;
  // another note shows its own at once.
  const deferred = useDeferredValue(note);
  const meta = deferred.id === note.id ? deferred : note;
  const tags = tagsOfNote(meta).slice(0, 2);
  const words = useMemo(() => wordCount(meta.body), [meta.body]);
  const created = new Date(note.createdAt).toLocaleDateString(undefined, {
    month: 'long',
    day: 'numeric',
    year: 'numeric',
  });
  const { id, body } = note;
  const onToggleTask = useCallback(
    (offset: number) => {
      const next = toggleTask(body, offset);
      if (next !== undefined) actions.changeNote(id, { body: next });
    },
    [id, body, actions],
  );
  const visual = useRef<VisualEditorHandle>(null);
  // Enter ends the title: the caret goes to the start of the body where the body is editable,
  // else the title just lets go of the focus.
  const onTitleKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing) return;
    if (event.shiftKey || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    if (view === 'write' && !trashed) editor.current?.focusStart();
    else if (view === 'visual' && !trashed) visual.current?.focusStart();
    else event.currentTarget.blur();
  };
  const onSourceMode = useCallback(() => actions.setView('write'), [actions]);
  const onTag = useCallback((tag: string) => actions.selectScope(`tag:${tag}`), [actions]);
  const onSourceChange = (text: string) => {
    if (text.length > MAX_BODY) {
      actions.showToast(TOO_LONG, 'failure');
      return;
    }
    actions.changeNote(note.id, { body: text });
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
        ref={title}
        className="document-title"
        aria-label="Note title"
        // A title wider than the pane ends in an ellipsis; the whole of it shows on hover.
        title={note.title}
        maxLength={200}
        placeholder="Untitled"
        disabled={trashed}
        value={note.title}
        onChange={(event) => actions.changeNote(note.id, { title: event.target.value })}
        onKeyDown={onTitleKey}
        onBlur={(event) => {
          if (event.target.value.trim() === '') actions.changeNote(note.id, { title: 'Untitled' });
        }}
      />
      <div className="document-meta">
        <span>
          <Clock3 size={12} /> Edited {relativeDay(note.updatedAt).toLowerCase()}
        </span>
        <span>{words} words</span>
        {tags.map((tag) => (
          <button type="button" key={tag} onClick={() => actions.selectScope(`tag:${tag}`)}>
            #{tag}
          </button>
        ))}
      </div>
      <div className="document-rule" />
      <div className="document-content" ref={content}>
        <AreaBoundary
          message={EDITOR_FAILED}
          leave={view === 'read' ? undefined : { label: 'Show in Read', run: () => actions.setView('read') }}
          resetKeys={[note.id, view]}
        >
          {view === 'write' && !trashed ? (
            <SourceEditor key={note.id} ref={editor} value={note.body} notes={live} onChange={onSourceChange} />
          ) : view === 'visual' && !trashed ? (
            // Keyed apart, so a view that suspends while loading replaces the other rather than
            // hiding it: hiding a long note's read page held the page for a second.
            <Suspense key="visual" fallback={<div className="prose" />}>
              <AfterOneTurn key={note.id} placeholder={<div className="prose" />}>
                <VisualEditor
                  key={note.id}
                  ref={visual}
                  value={note.body}
                  notes={live}
                  onChange={onSourceChange}
                  onLink={actions.openLink}
                  sourceMode={onSourceMode}
                />
              </AfterOneTurn>
            </Suspense>
          ) : (
            <Suspense key="read" fallback={<div className="prose" />}>
              <ReadView
                body={note.body}
                notes={live}
                onLink={actions.openLink}
                onTag={onTag}
                onToggleTask={trashed ? undefined : onToggleTask}
                workers={readWorkers}
              />
            </Suspense>
          )}
        </AreaBoundary>
      </div>
    </article>
  );
}
