// What the panels show, derived from the document and the UI state. Each value keeps its
// identity while its content stays the same, so a keystroke in the editor renders again
// only the panels whose content it changes.

import { useDeferredValue, useEffect, useMemo } from 'react';
import { forgetLowerText } from '../model/lowerText';
import { backlinksOf, noteLinks, noteExcerpt } from '../model/notes';
import type { NotebookDocument } from '../model/types';
import { useStableList, useStableValue } from '../ui/useStableValue';
import { filteredNotes, folderList, liveNotes, outline, scopedNotes, tagList } from './derive';
import { useIndexedNotes } from './useIndexedNotes';
import type { UiState } from './workspaceTypes';

export interface BacklinkCard {
  id: string;
  title: string;
  folder: string;
  excerpt: string;
}

export function useWorkspaceView(doc: NotebookDocument | null, ui: UiState) {
  const notes = doc?.notes;
  const settings = doc?.settings;
  const selectedId = settings?.selectedId ?? null;
  const live = useMemo(() => (notes ? liveNotes(notes) : []), [notes]);
  const storedFolders = settings?.folders;
  const folders = useStableValue(useMemo(() => folderList(storedFolders ?? [], live), [storedFolders, live]));
  // Tags and backlinks read every note's body: they follow the notes once those are indexed.
  const indexed = useIndexedNotes(live);
  const tags = useStableValue(useMemo(() => tagList(indexed), [indexed]));
  // Sorted once per scope; a keystroke in the filter only narrows the sorted list.
  const scoped = useMemo(() => (notes ? scopedNotes(notes, ui.scope, ui.sort) : []), [notes, ui.scope, ui.sort]);
  const visible = useMemo(() => filteredNotes(scoped, ui.filter), [scoped, ui.filter]);
  // Without a filter (the palette closed) nothing scans the lower-cased copies of the notes.
  useEffect(() => {
    if (ui.filter === '') forgetLowerText();
  }, [ui.filter]);
  const visibleIds = useStableList(useMemo(() => visible.map((note) => note.id), [visible]));
  const selected = useMemo(
    () => (notes && selectedId ? (notes.find((note) => note.id === selectedId) ?? null) : null),
    [notes, selectedId],
  );
  // The inspector's links and outline read the whole body: they follow typing in a deferred
  // render, so a keystroke reaches the editor and the save first.
  const body = useDeferredValue(selected?.body);
  const outgoing = useStableValue(useMemo(() => (body === undefined ? [] : noteLinks(body)), [body]));
  const outlineEntries = useStableValue(useMemo(() => (body === undefined ? [] : outline(body)), [body]));
  // Who links to the selected note depends on its id and title, not on its body.
  const selectedTitle = selected?.title;
  const backlinks = useStableValue(
    useMemo(
      (): BacklinkCard[] =>
        selectedId !== null && selectedTitle !== undefined
          ? backlinksOf({ id: selectedId, title: selectedTitle }, indexed).map((other) => ({
              id: other.id,
              title: other.title,
              folder: other.folder,
              excerpt: noteExcerpt(other, 100),
            }))
          : [],
      [selectedId, selectedTitle, indexed],
    ),
  );
  const folderCounts = useStableValue(
    useMemo(() => {
      const counts = new Map<string, number>();
      for (const note of live) counts.set(note.folder, (counts.get(note.folder) ?? 0) + 1);
      return folders.map((folder) => counts.get(folder) ?? 0);
    }, [live, folders]),
  );
  const favoriteCount = useMemo(() => live.filter((note) => note.favorite).length, [live]);

  return {
    selectedId,
    selected,
    live,
    folders,
    folderCounts,
    tags,
    visible,
    visibleIds,
    outgoing,
    outlineEntries,
    backlinks,
    favoriteCount,
    trashCount: notes ? notes.length - live.length : 0,
    connected: Boolean(settings?.sync),
  };
}
