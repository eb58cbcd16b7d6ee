// What the panels show, derived from the document and the UI state. Each value keeps its
// identity while its content stays the same, so a keystroke in the editor renders again
// only the panels whose content it changes.

import { useDeferredValue, useMemo, useState } from 'react';
import { backlinksOf, noteExcerpt, noteLinks } from '../model/noteText';
import type { NotebookDocument } from '../model/types';
import { useRestingValue } from '../ui/useRestingValue';
import { useStableValue } from '../ui/useStableValue';
import { outline } from './derive';
import { createBacklinks, createListView, createTagList, type ListView } from './listView';
import { useIndexedNotes } from './useIndexedNotes';
import { useLoweredNotes } from './useLoweredNotes';
import type { UiState } from './workspaceTypes';

export interface BacklinkCard {
  id: string;
  title: string;
  folder: string;
  excerpt: string;
}

/** How long the palette's typing rests before the list behind it shows where it led. */
const PANEL_REST_MS = 600;

const NO_FOLDERS: readonly string[] = [];
const NO_LISTS: ListView = {
  live: [],
  folders: [],
  folderCounts: [],
  favoriteCount: 0,
  trashCount: 0,
  visible: [],
  visibleIds: [],
};

/** What the workspace derives from the document and the UI state for its panels. */
export type WorkspaceView = ReturnType<typeof useWorkspaceView>;

export function useWorkspaceView(doc: NotebookDocument | null, ui: UiState) {
  const notes = doc?.notes;
  const settings = doc?.settings;
  const selectedId = settings?.selectedId ?? null;
  const storedFolders = settings?.folders ?? NO_FOLDERS;
  // Each derivation keeps what it made last, so a keystroke costs the note it changed.
  const [deriveLists] = useState(createListView);
  const [deriveTags] = useState(createTagList);
  const [deriveBacklinks] = useState(() => createBacklinks(backlinksOf));
  // While the palette is open its query is the list's filter, but the list behind it, the
  // selection that stays inside the list and the note it opens follow once the typing rests,
  // and at once when the palette closes: filtering a large notebook, moving the selection and
  // drawing the panels under the palette's blurred backdrop cost more than the time between
  // two keys, and only the last query of a burst is seen.
  const filter = useRestingValue(ui.filter, ui.dialog === 'search', PANEL_REST_MS);
  const lists = useMemo(
    () => (notes ? deriveLists({ notes, storedFolders, scope: ui.scope, filter, sort: ui.sort }) : NO_LISTS),
    [deriveLists, notes, storedFolders, ui.scope, filter, ui.sort],
  );
  const { live, folders, folderCounts, visible, visibleIds } = lists;
  // Tags and backlinks read every note's body: they follow the notes once those are indexed.
  const indexed = useIndexedNotes(live);
  // Then the texts a search scans are made, so a search's first key lowers none of them.
  useLoweredNotes(indexed);
  const tags = useStableValue(useMemo(() => deriveTags(indexed), [deriveTags, indexed]));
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
          ? deriveBacklinks(selectedId, selectedTitle, indexed).map((other) => ({
              id: other.id,
              title: other.title,
              folder: other.folder,
              excerpt: noteExcerpt(other, 100),
            }))
          : [],
      [deriveBacklinks, selectedId, selectedTitle, indexed],
    ),
  );

  return {
    selectedId,
    /** The selected note: the one the list marks and the note panes show. */
    selected,
    /** The filter the list was made with: the palette's query as of its last rest. */
    filter,
    live,
    folders,
    folderCounts,
    tags,
    visible,
    visibleIds,
    outgoing,
    outlineEntries,
    backlinks,
    favoriteCount: lists.favoriteCount,
    trashCount: lists.trashCount,
    connected: Boolean(settings?.sync),
  };
}
