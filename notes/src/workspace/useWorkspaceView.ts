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

/** How long the palette's typing rests before the panels behind it show where it led. */
export const PANEL_REST_MS = 600;

/** What the note list and the note panes show. */
interface PanelsShown {
  /** The listed notes' ids, in list order. */
  ids: readonly string[];
  filter: string;
  /** The note the list marks and the panes show. */
  selectedId: string | null;
}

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
  const lists = useMemo(
    () => (notes ? deriveLists({ notes, storedFolders, scope: ui.scope, filter: ui.filter, sort: ui.sort }) : NO_LISTS),
    [deriveLists, notes, storedFolders, ui.scope, ui.filter, ui.sort],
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
  // While the palette is open its query filters the list and the selection follows at every
  // key, but the panels behind it draw the list and open the note once the typing rests, and
  // at once when the palette closes: drawing them, under the palette's blurred backdrop, costs
  // more than the time between two keys.
  const newest = useMemo((): PanelsShown => ({ ids: visibleIds, filter: ui.filter, selectedId }), [visibleIds, ui.filter, selectedId]);
  const panels = useRestingValue(newest, ui.dialog === 'search', PANEL_REST_MS);
  const shownId = panels.selectedId;
  const shown = useMemo(
    () => (shownId === selectedId ? selected : notes && shownId ? (notes.find((note) => note.id === shownId) ?? null) : null),
    [notes, shownId, selectedId, selected],
  );
  // The inspector's links and outline read the whole body: they follow typing in a deferred
  // render, so a keystroke reaches the editor and the save first.
  const body = useDeferredValue(shown?.body);
  const outgoing = useStableValue(useMemo(() => (body === undefined ? [] : noteLinks(body)), [body]));
  const outlineEntries = useStableValue(useMemo(() => (body === undefined ? [] : outline(body)), [body]));
  // Who links to the shown note depends on its id and title, not on its body.
  const shownTitle = shown?.title;
  const backlinks = useStableValue(
    useMemo(
      (): BacklinkCard[] =>
        shownId !== null && shownTitle !== undefined
          ? deriveBacklinks(shownId, shownTitle, indexed).map((other) => ({
              id: other.id,
              title: other.title,
              folder: other.folder,
              excerpt: noteExcerpt(other, 100),
            }))
          : [],
      [deriveBacklinks, shownId, shownTitle, indexed],
    ),
  );

  return {
    selectedId,
    /** The selected note, as the dialogs and the note actions know it. */
    selected,
    /** What the note list draws: the filtered list and the selection, as of the palette's last rest. */
    panels,
    /** The note the note panes show, as of the palette's last rest. */
    shown,
    live,
    folders,
    folderCounts,
    tags,
    visible,
    outgoing,
    outlineEntries,
    backlinks,
    favoriteCount: lists.favoriteCount,
    trashCount: lists.trashCount,
    connected: Boolean(settings?.sync),
  };
}
