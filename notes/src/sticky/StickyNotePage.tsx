// The page of a sticky-note window: a title strip to drag the window by, with pin, open-in-
// notebook and close buttons, and the note's body in an editor. The notebook window owns the
// note: this page shows what it sends, and sends every edit back in numbered sends.

import { BookOpen, Eye, Pin, PinOff, X } from 'lucide-react';
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import '../theme/sticky.css';
import type { StickyNotePayload, VellumryStickyBridge } from '../bridge/types';
import { SourceEditor } from '../editors/SourceEditor';
import { errorText } from '../store/notebookStore';
import { createStickyEditQueue } from './relay';
import { flushEditorInput } from '../lib/pendingInput';

export const WAITING_TEXT = 'Opening note…';
export const READY_FAILED = 'This sticky note could not reach your notebook.';
export const EDIT_FAILED = 'This change could not reach your notebook.';

const NO_NOTES: never[] = [];

// Loaded on first use, so that a sticky window that only edits source starts without it.
const VisualEditor = lazy(() => import('../visual/VisualEditor').then((module) => ({ default: module.VisualEditor })));

function shownTitle(note: StickyNotePayload | null): string {
  if (!note) return 'Sticky note';
  return note.title === '' ? 'Untitled' : note.title;
}

interface StickyNotePageProps {
  bridge: VellumryStickyBridge;
}

export function StickyNotePage({ bridge }: StickyNotePageProps) {
  const [note, setNote] = useState<StickyNotePayload | null>(null);
  const [text, setText] = useState('');
  const [pinned, setPinned] = useState(true);
  const [error, setError] = useState('');
  const [sourceMode, setSourceMode] = useState(false);
  const [editing, setEditing] = useState(false);
  const body = useRef<HTMLDivElement>(null);
  const [queue] = useState(() =>
    createStickyEditQueue((value, seq) =>
      bridge.edit(value, seq).catch((failure: unknown) => {
        setError(errorText(failure, EDIT_FAILED));
        throw failure;
      }),
    ),
  );

  useEffect(() => {
    const stop = bridge.onNote((payload) => {
      setNote(payload);
      document.documentElement.setAttribute('data-theme', payload.theme);
      document.title = `${shownTitle(payload)} - Sticky note`;
      const remote = queue.remote(payload);
      if (remote !== null) setText(remote);
    });
    bridge.ready().catch(() => setError(READY_FAILED));
    bridge.pinned().then(
      (value) => setPinned(value === true),
      () => undefined,
    );
    const onBlur = () => {
      setEditing(false);
      void queue.flush();
    };
    const onFocus = () => setEditing(body.current?.contains(document.activeElement) ?? false);
    const onPageHide = () => void queue.flush();
    window.addEventListener('blur', onBlur);
    window.addEventListener('focus', onFocus);
    window.addEventListener('pagehide', onPageHide);
    return () => {
      stop();
      window.removeEventListener('blur', onBlur);
      window.removeEventListener('focus', onFocus);
      window.removeEventListener('pagehide', onPageHide);
    };
  }, [bridge, queue]);

  const close = useCallback(() => {
    flushEditorInput();
    void queue.flush().then(() => bridge.close().catch(() => undefined));
  }, [bridge, queue]);

  // The notebook saves next (it closes, reloads, locks or installs an update): the last edit
  // goes out first, so that the notebook merges it into that save.
  useEffect(
    () =>
      bridge.onFlushRequest?.(() => {
        flushEditorInput();
        void queue.flush().then(() => bridge.flushed?.().catch(() => undefined));
      }),
    [bridge, queue],
  );

  // Ctrl+W (Cmd+W) anywhere in the page, or the window manager's close, closes the note once
  // its last edit is out.
  useEffect(() => {
    const stop = bridge.onCloseRequest?.(close);
    const onKey = (event: KeyboardEvent) => {
      if ((event.ctrlKey || event.metaKey) && !event.altKey && event.key.toLowerCase() === 'w') {
        event.preventDefault();
        close();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => {
      stop?.();
      window.removeEventListener('keydown', onKey);
    };
  }, [bridge, close]);

  const edited = useCallback(
    (value: string) => {
      setText(value);
      queue.local(value);
    },
    [queue],
  );

  const showSource = useCallback(() => setSourceMode(true), []);

  const togglePin = () => {
    bridge.pin(!pinned).then(
      (value) => setPinned(value === true),
      () => undefined,
    );
  };

  const reveal = () => {
    void queue.flush().then(() => bridge.reveal().catch(() => undefined));
  };

  const title = shownTitle(note);
  const pinLabel = pinned ? 'Stop keeping on top' : 'Keep on top';
  const bodyClass = ['sticky-body', sourceMode ? 'source' : 'visual', editing ? 'editing' : ''].filter(Boolean).join(' ');
  return (
    <div className="sticky-window">
      <header className="sticky-titlebar">
        <img src="./brand/vellumry-icon.svg" width={16} height={16} alt="" />
        <span className="sticky-title" title={title}>
          {title}
        </span>
        <div className="sticky-controls">
          {sourceMode && (
            <button type="button" aria-label="Edit visually" title="Edit visually" onClick={() => setSourceMode(false)}>
              <Eye size={15} />
            </button>
          )}
          <button type="button" aria-pressed={pinned} aria-label={pinLabel} title={pinLabel} onClick={togglePin}>
            {pinned ? <Pin size={15} /> : <PinOff size={15} />}
          </button>
          <button type="button" aria-label="Open in notebook" title="Open in notebook" onClick={reveal}>
            <BookOpen size={15} />
          </button>
          <button type="button" className="close" aria-label="Close sticky note" title="Close sticky note (Ctrl W)" onClick={close}>
            <X size={16} />
          </button>
        </div>
      </header>
      {error && (
        <p className="sticky-error" role="alert">
          {error}
        </p>
      )}
      {note === null ? (
        <p className="sticky-waiting" role="status">
          {WAITING_TEXT}
        </p>
      ) : (
        <div
          ref={body}
          className={bodyClass}
          onFocus={() => setEditing(true)}
          onBlur={(event) => {
            const next = event.relatedTarget;
            if (next instanceof Node && !event.currentTarget.contains(next)) setEditing(false);
          }}
        >
          {sourceMode ? (
            <SourceEditor value={text} notes={NO_NOTES} onChange={edited} />
          ) : (
            <Suspense fallback={<div className="prose" />}>
              <VisualEditor value={text} onChange={edited} sourceMode={showSource} toolbarAtBottom />
            </Suspense>
          )}
        </div>
      )}
    </div>
  );
}
