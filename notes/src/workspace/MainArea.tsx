// The middle pane: the selected note with its header and toolbar, the empty page, or the
// link graph. It also carries out focus requests once their target is on the page.

import { Plus, Sparkles, Trash2, Undo2 } from 'lucide-react';
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import '../theme/main-area.css';
import type { SourceEditorHandle } from '../editors/SourceEditor';
import { FindBar } from '../find/FindBar';
import { GraphView } from '../graph/GraphView';
import { AreaBoundary } from '../ui/AreaBoundary';
import type { GraphPhysics, Note, Theme, ViewMode } from '../model/types';
import { scrollToHeading } from '../read/headingScroll';
import { readWorkers } from '../read/readWorkers';
import { useRenderCount } from '../ui/renderCount';
import { EditorHeader, type EditorHeaderProps } from './EditorHeader';
import { NoteDocument, NoteToolbar } from './NoteDocument';
import type { FocusRequest, GraphMode } from './workspaceTypes';

interface MainAreaProps extends EditorHeaderProps {
  view: ViewMode;
  live: readonly Note[];
  folders: readonly string[];
  graphMode: GraphMode;
  theme: Theme;
  graphPhysics: GraphPhysics;
  focusRequest: FocusRequest | null;
  findBarOpen: boolean;
}

function isEditableTarget(element: Element | null, title: HTMLElement | null, content: HTMLElement | null): boolean {
  if (!element) return false;
  return element === title || (content !== null && content.contains(element));
}

export const MainArea = memo(function MainArea(props: MainAreaProps) {
  useRenderCount('MainArea');
  const { note, view, live, folders, graphMode, theme, graphPhysics, focusRequest, findBarOpen, actions } = props;
  const editor = useRef<SourceEditorHandle | null>(null);
  const title = useRef<HTMLInputElement | null>(null);
  const content = useRef<HTMLDivElement | null>(null);
  const scroller = useRef<HTMLDivElement | null>(null);
  // The read view's workers outlive each note's document: one waits for the next long note.
  const [workers] = useState(() => readWorkers());
  useEffect(() => () => workers.close(), [workers]);

  // The pane's scroll place belongs to one visit of one note: another note opens at its top,
  // in every view, before it is drawn (a heading asked for scrolls after this).
  const noteId = note?.id;
  useLayoutEffect(() => {
    if (scroller.current) scroller.current.scrollTop = 0;
  }, [noteId]);

  // Runs after the children's effects, so a freshly mounted title or editor is ready.
  useEffect(() => {
    if (!focusRequest) return;
    switch (focusRequest.kind) {
      case 'title':
        // The user may already be typing in the note: leave the focus where it is.
        if (!isEditableTarget(document.activeElement, title.current, content.current)) {
          title.current?.focus();
          title.current?.select();
        }
        break;
      case 'find':
        editor.current?.find(focusRequest.query, focusRequest.replace);
        break;
      case 'heading':
        scrollToHeading(focusRequest.slug);
        break;
    }
    actions.ui({ type: 'focus-done', request: focusRequest });
  }, [focusRequest, actions]);

  if (graphMode !== null) {
    return (
      <main className="workspace-main graph-main">
        <AreaBoundary
          message="The graph ran into a problem and cannot be shown. Your notes are not affected."
          leave={{ label: 'Close the graph', run: () => actions.ui({ type: 'graph', mode: null }) }}
          resetKeys={[graphMode]}
        >
          <GraphView
            key={graphMode}
            notes={live}
            folders={folders}
            theme={theme}
            selectedId={note && note.deletedAt === null ? note.id : null}
            local={graphMode === 'local'}
            savedPhysics={graphPhysics}
            onPhysicsChange={(physics) => actions.changeSettings({ graphPhysics: physics })}
            onOpen={(id, stay) => {
              if (stay) {
                // Staying in the graph: the list must show the note, or the workspace would select another.
                actions.ui({ type: 'graph-stay' });
                actions.selectOnly(id);
              } else {
                actions.selectScope('all');
                actions.openNote(id);
              }
            }}
            onOpenTitle={(title) => {
              actions.ui({ type: 'graph', mode: null });
              actions.openLink(title);
            }}
            onTag={(tag) => actions.selectScope(`tag:${tag}`)}
            onClose={() => actions.ui({ type: 'graph', mode: null })}
          />
        </AreaBoundary>
      </main>
    );
  }
  return (
    <main className="workspace-main">
      <EditorHeader {...props} />
      {note ? (
        <>
          <NoteToolbar note={note} view={view} editor={editor} actions={actions} />
          {note.deletedAt !== null && (
            <div className="trash-banner">
              <Trash2 size={15} />
              <span>This note is in Trash.</span>
              <button
                type="button"
                className="button secondary"
                onClick={() => {
                  actions.restoreNote(note.id);
                  actions.selectScope('all');
                }}
              >
                <Undo2 size={14} />
                Restore note
              </button>
            </div>
          )}
          <div className="document-scroll" ref={scroller}>
            {findBarOpen && !(view === 'write' && note.deletedAt === null) && (
              <FindBar
                root={content}
                body={note.body}
                renders={view}
                canReplace={note.deletedAt === null}
                replace={actions.findAndReplace}
                close={() => actions.ui({ type: 'find-bar', open: false })}
              />
            )}
            <NoteDocument
              key={note.id}
              note={note}
              view={view}
              live={live}
              folders={folders}
              title={title}
              content={content}
              editor={editor}
              actions={actions}
              readWorkers={workers}
            />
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
          <button type="button" className="button primary" onClick={() => actions.createNote()}>
            <Plus size={16} />
            Write a note
          </button>
        </div>
      )}
    </main>
  );
});
