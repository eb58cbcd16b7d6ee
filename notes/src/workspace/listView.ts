// The lists and counts the panels show, kept from one document to the next. A keystroke
// replaces one note object and leaves every other in place, so the next lists are the last
// ones with that note taken out and put back where it now belongs: the work follows the
// changed notes, not the size of the notebook. Anything else (notes added, removed or
// moved, a new scope, filter or sort) computes the lists afresh.

import { tagsOfNote } from '../model/noteText';
import type { Note } from '../model/types';
import { filteredNotes, folderList, liveNotes, matchesFilter, scopedNotes, tagList, type SortOrder } from './derive';

export interface ListInput {
  notes: readonly Note[];
  storedFolders: readonly string[];
  scope: string;
  filter: string;
  sort: SortOrder;
}

export interface ListView {
  live: Note[];
  folders: string[];
  folderCounts: number[];
  favoriteCount: number;
  trashCount: number;
  visible: readonly Note[];
  visibleIds: string[];
}

/** More changed notes than this and the lists are computed afresh. */
const PATCH_LIMIT = 8;

/**
 * Where `after` holds another note object than `before`, when both hold the same notes in
 * the same order (ids compared at the changed places only); null when notes were added,
 * removed or moved, or more than `limit` changed.
 */
export function changedPositions(before: readonly Note[], after: readonly Note[], limit = PATCH_LIMIT): number[] | null {
  if (before.length !== after.length) return null;
  const changed: number[] = [];
  for (let i = 0; i < after.length; i += 1) {
    if (before[i] === after[i]) continue;
    if (before[i].id !== after[i].id || changed.length === limit) return null;
    changed.push(i);
  }
  return changed;
}

function inScope(note: Note, scope: string): boolean {
  if (scope === 'trash') return note.deletedAt !== null;
  if (note.deletedAt !== null) return false;
  if (scope === 'favorites') return note.favorite;
  if (scope.startsWith('folder:')) return note.folder === scope.slice('folder:'.length);
  if (scope.startsWith('tag:')) return tagsOfNote(note).includes(scope.slice('tag:'.length));
  return true;
}

function sameItems<T>(a: readonly T[], b: readonly T[]): boolean {
  return a.length === b.length && a.every((item, index) => item === b[index]);
}

function countsOf(live: readonly Note[], folders: readonly string[]): number[] {
  const counts = new Map<string, number>();
  for (const note of live) counts.set(note.folder, (counts.get(note.folder) ?? 0) + 1);
  return folders.map((folder) => counts.get(folder) ?? 0);
}

/** The notes of a scope in list order, kept while only the filter text changes. */
interface Scoped {
  notes: readonly Note[];
  scope: string;
  sort: SortOrder;
  list: Note[];
}

function fresh(input: ListInput, scoped: Scoped): ListView {
  const live = liveNotes(input.notes);
  const folders = folderList(input.storedFolders, live);
  const visible = filteredNotes(scoped.list, input.filter);
  return {
    live,
    folders,
    folderCounts: countsOf(live, folders),
    favoriteCount: live.filter((note) => note.favorite).length,
    trashCount: input.notes.length - live.length,
    visible,
    visibleIds: visible.map((note) => note.id),
  };
}

/**
 * The lists when only the scope, filter or sort changed (a key typed in the filter): the live
 * notes, folders and counts stay the same objects, so nothing derived from them (tags,
 * backlinks, the link index of the open note) is made again.
 */
function narrowed(view: ListView, input: ListInput, scoped: Scoped): ListView {
  const visible = filteredNotes(scoped.list, input.filter);
  return { ...view, visible, visibleIds: visible.map((note) => note.id) };
}

/** Derives the lists of each document, reusing the previous ones where only a few notes changed. */
export function createListView(): (input: ListInput) => ListView {
  let last: { input: ListInput; view: ListView; positions: Map<string, number> | null } | null = null;
  let scoped: Scoped | null = null;
  // Sorted once per scope: a keystroke in the filter only narrows the sorted list.
  const scopedFor = (input: ListInput): Scoped => {
    if (!scoped || scoped.notes !== input.notes || scoped.scope !== input.scope || scoped.sort !== input.sort) {
      scoped = { notes: input.notes, scope: input.scope, sort: input.sort, list: scopedNotes(input.notes, input.scope, input.sort) };
    }
    return scoped;
  };

  const positionsOf = (notes: readonly Note[]) => {
    if (!last!.positions) last!.positions = new Map(notes.map((note, index) => [note.id, index]));
    return last!.positions;
  };

  function patch(before: ListInput, view: ListView, input: ListInput, changed: number[]): ListView | null {
    if (before.storedFolders !== input.storedFolders) return null;
    if (before.scope !== input.scope || before.filter !== input.filter || before.sort !== input.sort) return null;
    // "Recent" depends on the clock as well: computed afresh.
    if (input.scope === 'recent') return null;
    const olds = changed.map((i) => before.notes[i]);
    const news = changed.map((i) => input.notes[i]);
    // A note going to or from the trash changes the counts and folders: computed afresh.
    if (olds.some((old, k) => (old.deletedAt === null) !== (news[k].deletedAt === null))) return null;

    const live = view.live.slice();
    for (let k = 0; k < olds.length; k += 1) {
      if (news[k].deletedAt !== null) continue;
      const at = live.indexOf(olds[k]);
      if (at < 0) return null;
      live[at] = news[k];
    }
    const sameFolders = olds.every((old, k) => old.folder === news[k].folder);
    const folders = sameFolders ? view.folders : folderList(input.storedFolders, live);
    const folderCounts = sameFolders ? view.folderCounts : countsOf(live, folders);
    const favoriteCount = olds.every((old, k) => old.favorite === news[k].favorite)
      ? view.favoriteCount
      : live.filter((note) => note.favorite).length;

    const positions = positionsOf(input.notes);
    const rank = (note: Note) => positions.get(note.id) ?? 0;
    const precedes =
      input.sort === 'title'
        ? (a: Note, b: Note) => a.title.localeCompare(b.title) || rank(a) - rank(b)
        : (a: Note, b: Note) => b.updatedAt - a.updatedAt || rank(a) - rank(b);
    const visible = view.visible.slice();
    let moved = false;
    const removedAt: number[] = [];
    for (const old of olds) {
      const at = visible.indexOf(old);
      if (at >= 0) {
        visible.splice(at, 1);
        removedAt.push(at);
      }
    }
    const insertedAt: number[] = [];
    for (const note of news) {
      if (!inScope(note, input.scope) || !matchesFilter(note, input.filter)) continue;
      let low = 0;
      let high = visible.length;
      while (low < high) {
        const middle = (low + high) >> 1;
        if (precedes(visible[middle], note) <= 0) low = middle + 1;
        else high = middle;
      }
      visible.splice(low, 0, note);
      insertedAt.push(low);
    }
    // The order of ids is known to stay only where one note left and came back at one place.
    if (removedAt.length + insertedAt.length > 0) {
      moved = !(olds.length === 1 && removedAt.length === 1 && insertedAt.length === 1 && removedAt[0] === insertedAt[0]);
    }
    return {
      live,
      folders,
      folderCounts,
      favoriteCount,
      trashCount: view.trashCount,
      visible,
      visibleIds: moved ? visible.map((note) => note.id) : view.visibleIds,
    };
  }

  return (input) => {
    if (last && last.input.notes === input.notes && last.input.storedFolders === input.storedFolders) {
      if (last.input.scope === input.scope && last.input.filter === input.filter && last.input.sort === input.sort) {
        return last.view;
      }
    }
    const changed = last ? changedPositions(last.input.notes, input.notes) : null;
    const patched = last && changed ? patch(last.input, last.view, input, changed) : null;
    if (patched) {
      last = { input, view: patched, positions: last!.positions };
      return patched;
    }
    const sameNotes = last !== null && last.input.notes === input.notes && last.input.storedFolders === input.storedFolders;
    const view = sameNotes ? narrowed(last!.view, input, scopedFor(input)) : fresh(input, scopedFor(input));
    // Lists equal to the last ones keep their identity, so the panels showing them do not render again.
    if (last) {
      if (sameItems(view.folders, last.view.folders)) view.folders = last.view.folders;
      if (sameItems(view.folderCounts, last.view.folderCounts)) view.folderCounts = last.view.folderCounts;
      if (sameItems(view.visibleIds, last.view.visibleIds)) view.visibleIds = last.view.visibleIds;
    }
    last = { input, view, positions: null };
    return view;
  };
}

/** The tag list of the indexed live notes, kept while the changed notes keep their tags. */
export function createTagList(): (indexed: readonly Note[]) => string[] {
  let last: { notes: readonly Note[]; tags: string[] } | null = null;
  return (indexed) => {
    if (last && last.notes === indexed) return last.tags;
    const changed = last ? changedPositions(last.notes, indexed) : null;
    if (last && changed && changed.every((i) => sameItems(tagsOfNote(last!.notes[i]), tagsOfNote(indexed[i])))) {
      last = { notes: indexed, tags: last.tags };
      return last.tags;
    }
    const tags = tagList(indexed);
    last = { notes: indexed, tags: last && sameItems(tags, last.tags) ? last.tags : tags };
    return last.tags;
  };
}

/**
 * The live notes other than the selected one that link to its title, kept while the only
 * notes that changed are the selected one (typing in it) and its id and title stay.
 */
export function createBacklinks(find: (selected: { id: string; title: string }, live: readonly Note[]) => Note[]) {
  let last: { id: string; title: string; notes: readonly Note[]; links: Note[] } | null = null;
  return (id: string, title: string, indexed: readonly Note[]): Note[] => {
    if (last && last.id === id && last.title === title) {
      if (last.notes === indexed) return last.links;
      const changed = changedPositions(last.notes, indexed);
      if (changed && changed.every((i) => indexed[i].id === id)) {
        last = { ...last, notes: indexed };
        return last.links;
      }
    }
    last = { id, title, notes: indexed, links: find({ id, title }, indexed) };
    return last.links;
  };
}
