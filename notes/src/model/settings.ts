// The notebook's settings: their defaults, the graph's forces kept in range, and the
// changes that opening a note or leaving sync make to them; which changes only move the selection.

import { isObject } from '../lib/isObject';
import { MAX_NOTE_VIEWS } from './limits';
import type { GraphPhysics, NotebookDocument, Settings, ViewMode } from './types';

const GRAPH_RANGES: Record<keyof GraphPhysics, { fallback: number; min: number; max: number }> = {
  center: { fallback: 1, min: 0, max: 3 },
  repel: { fallback: 1, min: 0, max: 3 },
  link: { fallback: 1, min: 0, max: 3 },
  distance: { fallback: 70, min: 20, max: 300 },
};

const VIEWS: readonly ViewMode[] = ['read', 'write', 'visual'];

export function isViewMode(value: unknown): value is ViewMode {
  return typeof value === 'string' && (VIEWS as readonly string[]).includes(value);
}

export function defaultSettings(): Settings {
  return {
    folders: [],
    pristine: true,
    theme: 'dark',
    view: 'read',
    openIn: 'last',
    noteViews: {},
    sidebarCollapsed: false,
    listCollapsed: false,
    selectedId: null,
    graphPhysics: { center: 1, repel: 1, link: 1, distance: 70 },
    sync: null,
    disconnectedSync: null,
    syncState: { versions: {} },
    lastSynced: null,
    shares: {},
  };
}

export function clampGraphPhysics(value: unknown): GraphPhysics {
  const result: GraphPhysics = { center: 1, repel: 1, link: 1, distance: 70 };
  const source = isObject(value) ? value : {};
  for (const key of Object.keys(GRAPH_RANGES) as (keyof GraphPhysics)[]) {
    const range = GRAPH_RANGES[key];
    const given = source[key];
    result[key] = typeof given === 'number' && Number.isFinite(given) ? Math.min(range.max, Math.max(range.min, given)) : range.fallback;
  }
  return result;
}

export function detachSync(settings: Settings): Settings {
  return {
    ...settings,
    disconnectedSync: settings.sync !== null ? settings.sync : settings.disconnectedSync,
    sync: null,
    syncState: { versions: {} },
    lastSynced: null,
  };
}

export function selectNote(settings: Settings, id: string | null): Settings {
  let view: ViewMode = settings.view;
  if (isViewMode(settings.openIn)) {
    view = settings.openIn;
  } else if (settings.openIn === 'per-note' && id !== null) {
    const remembered = settings.noteViews[id];
    if (isViewMode(remembered)) view = remembered;
  }
  return { ...settings, selectedId: id, view };
}

export function setNoteView(settings: Settings, view: ViewMode): Settings {
  const id = settings.selectedId;
  if (id === null) return { ...settings, view };
  const others = Object.entries(settings.noteViews).filter(([key]) => key !== id);
  const kept = others.slice(Math.max(0, others.length - (MAX_NOTE_VIEWS - 1)));
  const noteViews: Record<string, ViewMode> = {};
  for (const [key, value] of kept) noteViews[key] = value;
  noteViews[id] = view;
  return { ...settings, view, noteViews };
}

/** Keys a change of the selected note alone touches: `selectNote` sets both. */
const SELECTION_KEYS: ReadonlySet<string> = new Set(['selectedId', 'view']);

/**
 * Whether `after` differs from `before` only in which note is selected (and the view it
 * opens in): the same notes and every other setting the same value.
 */
export function isSelectionOnlyChange(before: NotebookDocument, after: NotebookDocument): boolean {
  if (before.notes !== after.notes || before.settings === after.settings) return false;
  const beforeKeys = Object.keys(before.settings);
  const afterKeys = Object.keys(after.settings);
  if (beforeKeys.length !== afterKeys.length) return false;
  const docKeys = new Set([...Object.keys(before), ...Object.keys(after)]);
  for (const key of docKeys) {
    if (key !== 'settings' && before[key] !== after[key]) return false;
  }
  return afterKeys.every((key) => SELECTION_KEYS.has(key) || before.settings[key] === after.settings[key]);
}
