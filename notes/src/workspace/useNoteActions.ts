// The workspace's commands on notes: each changes the document through the one change
// funnel and moves the UI along with it (open the note, focus its title, ...).

import { useMemo } from 'react';
import { headingSlug } from '../lib/slug';
import { cutUnits } from '../lib/cutUnits';
import { newNote, updateNote } from '../model/noteEdits';
import { findLinkedNote, linkTitle } from '../model/noteText';
import { selectNote, setNoteView } from '../model/settings';
import type { DocumentUpdate, Note, NotebookDocument, Settings, ViewMode } from '../model/types';
import { scrollToHeading } from '../read/headingScroll';
import { liveNotes } from './derive';
import { folderOfScope } from './uiState';
import { hasRoomForNote, NOTEBOOK_FULL, type ShowToast, type UiAction, type UiState } from './workspaceTypes';

export interface NoteActionDeps {
  change(update: DocumentUpdate): void;
  current(): NotebookDocument | null;
  ui(): UiState;
  dispatch(action: UiAction): void;
  showToast: ShowToast;
}

function selectedOf(doc: NotebookDocument | null): Note | null {
  const id = doc?.settings.selectedId;
  return (id && doc?.notes.find((note) => note.id === id)) || null;
}

/** The actions over one set of dependencies, made again only when one of them changes. */
function noteActions({ change, current, ui, dispatch, showToast }: NoteActionDeps) {
  const selectScope = (scope: string) => dispatch({ type: 'scope', scope });

  const openNote = (id: string) => {
    if (current()?.settings.selectedId !== id) {
      change((doc) => ({ ...doc, settings: selectNote(doc.settings, id) }));
    }
    dispatch({ type: 'note-opened' });
  };

  const selectOnly = (id: string) => change((doc) => ({ ...doc, settings: selectNote(doc.settings, id) }));

  const createNote = (title = 'Untitled', folder?: string) => {
    const doc = current();
    if (!doc) return;
    if (!hasRoomForNote(doc.notes.length)) {
      showToast(NOTEBOOK_FULL, 'failure');
      return;
    }
    const target = folder ?? folderOfScope(ui().scope);
    const note = newNote(title, target);
    change((doc) => ({
      ...doc,
      notes: [...doc.notes, note],
      settings: setNoteView({ ...doc.settings, selectedId: note.id, pristine: false }, 'write'),
    }));
    dispatch({ type: 'note-created', folder: target });
  };

  const changeSettings = (changes: Partial<Settings>) => change((doc) => ({ ...doc, settings: { ...doc.settings, ...changes } }));

  const changeNote = (id: string, changes: Partial<Note>) =>
    change((doc) => ({
      ...doc,
      notes: doc.notes.map((note) => (note.id === id ? updateNote(note, changes) : note)),
      settings: { ...doc.settings, pristine: false },
    }));

  const changeSelected = (changes: Partial<Note>) => {
    const id = current()?.settings.selectedId;
    if (id) changeNote(id, changes);
  };

  const duplicateNote = (note: Note) => {
    const doc = current();
    if (!doc) return;
    if (!hasRoomForNote(doc.notes.length)) {
      showToast(NOTEBOOK_FULL, 'failure');
      return;
    }
    const copy = newNote(`${cutUnits(note.title, 180)} (copy)`, note.folder, note.body);
    copy.favorite = note.favorite;
    change((doc) => ({
      ...doc,
      notes: [...doc.notes, copy],
      settings: selectNote({ ...doc.settings, pristine: false }, copy.id),
    }));
    dispatch({ type: 'note-duplicated' });
  };

  const trashNote = (id: string) => {
    changeNote(id, { deletedAt: Date.now() });
    showToast('Note moved to Trash. You can restore it there.');
  };

  const restoreNote = (id: string) => {
    changeNote(id, { deletedAt: null });
    showToast('Note restored.');
  };

  const setView = (view: ViewMode) => change((doc) => ({ ...doc, settings: setNoteView(doc.settings, view) }));

  const openLink = (target: string) => {
    const doc = current();
    if (!doc) return;
    const found = findLinkedNote(liveNotes(doc.notes), target);
    if (found) {
      selectScope('all');
      openNote(found.id);
      return;
    }
    const title = linkTitle(target);
    if (title !== '') {
      createNote(title);
      return;
    }
    const trimmed = target.trim();
    if (trimmed.startsWith('#')) {
      const slug = headingSlug(trimmed.replace(/^#+/, '').trim());
      scrollToHeading(slug);
    }
  };

  /** The outline's headings: shown in the read view, where headings carry their slugs. */
  const showHeading = (text: string) => {
    setView('read');
    dispatch({ type: 'request-focus', request: { kind: 'heading', slug: headingSlug(text) } });
  };

  const rename = (note: Note) => {
    openNote(note.id);
    dispatch({ type: 'rename' });
  };

  const findAndReplace = (query = '') => {
    const note = selectedOf(current());
    if (!note || note.deletedAt !== null) return;
    dispatch({ type: 'find-bar', open: false });
    setView('write');
    dispatch({ type: 'request-focus', request: { kind: 'find', query, replace: true } });
  };

  const findInNote = () => {
    const doc = current();
    const note = selectedOf(doc);
    if (!doc || !note) return;
    if (doc.settings.view === 'write' && note.deletedAt === null) {
      dispatch({ type: 'find-bar', open: false });
      dispatch({ type: 'request-focus', request: { kind: 'find', query: '', replace: false } });
    } else {
      dispatch({ type: 'find-bar', open: true });
    }
  };

  return {
    selectScope,
    selectOnly,
    openNote,
    createNote,
    changeSettings,
    changeNote,
    changeSelected,
    duplicateNote,
    trashNote,
    restoreNote,
    setView,
    openLink,
    showHeading,
    rename,
    findInNote,
    findAndReplace,
  };
}

export function useNoteActions({ change, current, ui, dispatch, showToast }: NoteActionDeps) {
  return useMemo(() => noteActions({ change, current, ui, dispatch, showToast }), [change, current, ui, dispatch, showToast]);
}
