// Pure operations on notes and the notebook document. Nothing here touches storage,
// the bridge or the screen; every "changed" value is a new value.

import type {
  GraphPhysics,
  Note,
  NotebookDocument,
  Settings,
  ShareRecord,
  ViewMode,
} from './types';
import { unique } from '../lib/unique';

// What a body says (tags, links, tasks, plain text) lives in its own module.
export * from './noteText';

export const MAX_NOTES = 10_000;
export const MAX_TITLE = 200;
export const MAX_FOLDER = 100;
export const MAX_EDIT_ID = 80;
export const MAX_BODY = 500_000;
export const MAX_NOTE_VIEWS = 500;
/** The widest date range the platform can represent, either side of the epoch. */
export const MAX_DATE_MS = 8_640_000_000_000_000;

export const READ_FAILURE = 'This notebook could not be read. Your stored data has not been replaced.';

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

export function randomId(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID();
  const bytes = new Uint8Array(16);
  c.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Cuts text to at most `units` UTF-16 code units without splitting a surrogate pair. */
export function cutUnits(text: string, units: number): string {
  if (text.length <= units) return text;
  let end = units;
  const last = text.charCodeAt(end - 1);
  if (last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

export function clampGraphPhysics(value: unknown): GraphPhysics {
  const result: GraphPhysics = { center: 1, repel: 1, link: 1, distance: 70 };
  const source = isObject(value) ? value : {};
  for (const key of Object.keys(GRAPH_RANGES) as (keyof GraphPhysics)[]) {
    const range = GRAPH_RANGES[key];
    const given = source[key];
    result[key] =
      typeof given === 'number' && Number.isFinite(given)
        ? Math.min(range.max, Math.max(range.min, given))
        : range.fallback;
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

export function newNote(title = 'Untitled', folder = 'Notes', body = ''): Note {
  const now = Date.now();
  return {
    id: randomId(),
    editId: randomId(),
    title,
    folder,
    body,
    favorite: false,
    createdAt: now,
    updatedAt: now,
    deletedAt: null,
  };
}

export function updateNote(note: Note, changes: Partial<Note>): Note {
  return {
    ...note,
    ...changes,
    id: note.id,
    createdAt: note.createdAt,
    editId: randomId(),
    updatedAt: Date.now(),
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

export function renameFolder(doc: NotebookDocument, from: string, to: string): NotebookDocument {
  if (to === '' || to === from) return doc;
  const notes = doc.notes.map((note) => (note.folder === from ? updateNote(note, { folder: to }) : note));
  const folders = unique([...doc.settings.folders.map((name) => (name === from ? to : name)), to]);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: false } };
}

export function trashFolder(doc: NotebookDocument, folder: string): NotebookDocument {
  const now = Date.now();
  const notes = doc.notes.map((note) =>
    note.folder === folder && note.deletedAt === null ? updateNote(note, { deletedAt: now }) : note,
  );
  const folders = doc.settings.folders.filter((name) => name !== folder);
  return { ...doc, notes, settings: { ...doc.settings, folders, pristine: false } };
}

export function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const NOTE_ID = /^[0-9a-fA-F-]{36}$/;

function isText(value: unknown, max: number): value is string {
  return typeof value === 'string' && value.length <= max;
}

function isFiniteNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

export function isValidNote(value: unknown): value is Note {
  if (!isObject(value)) return false;
  return (
    typeof value.id === 'string' &&
    NOTE_ID.test(value.id) &&
    isText(value.editId, MAX_EDIT_ID) &&
    isText(value.title, MAX_TITLE) &&
    isText(value.body, MAX_BODY) &&
    isText(value.folder, MAX_FOLDER) &&
    typeof value.favorite === 'boolean' &&
    isFiniteNumber(value.createdAt) &&
    isFiniteNumber(value.updatedAt) &&
    'deletedAt' in value &&
    (value.deletedAt === null || isFiniteNumber(value.deletedAt))
  );
}

export function noteToMarkdown(note: Note): string {
  return [
    '---',
    `quorvale-id: ${note.id}`,
    `quorvale-title: ${JSON.stringify(note.title)}`,
    `quorvale-folder: ${JSON.stringify(note.folder)}`,
    `favorite: ${note.favorite ? 'true' : 'false'}`,
    `created: ${new Date(note.createdAt).toISOString()}`,
    '---',
    '',
    note.body,
  ].join('\n');
}

const FRONT_MATTER = /^---\r?\n([\s\S]*?)\r?\n---(?:\r?\n|$)(?:\r?\n)?/;

function headerValue(lines: readonly string[], key: string): string {
  const prefix = `${key}: `;
  const line = lines.find((candidate) => candidate.startsWith(prefix) && candidate.length > prefix.length);
  if (line === undefined) return '';
  const raw = line.slice(prefix.length);
  try {
    const parsed: unknown = JSON.parse(raw);
    return typeof parsed === 'string' ? parsed : raw;
  } catch {
    return raw;
  }
}

export function noteFromMarkdown(path: string, text: string): Note {
  const match = FRONT_MATTER.exec(text);
  const lines = match ? match[1].split(/\r?\n/) : [];
  let title: string;
  let folder: string;
  let body: string;
  let favorite = false;
  if (match && lines.some((line) => line.startsWith('quorvale-id:'))) {
    body = text.slice(match[0].length);
    title = headerValue(lines, 'quorvale-title');
    folder = headerValue(lines, 'quorvale-folder');
    favorite = lines.includes('favorite: true');
  } else {
    body = text;
    const parts = path.replace(/\\/g, '/').split('/').filter((part) => part !== '');
    title = (parts.pop() ?? '').replace(/\.(?:md|markdown)$/i, '');
    folder = parts.join('/');
  }
  const note = newNote(cutUnits(title || 'Untitled', MAX_TITLE), cutUnits(folder || 'Notes', MAX_FOLDER), body);
  note.favorite = favorite;
  return note;
}

const SHARE_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const SHARE_KEY = /^[A-Za-z0-9_-]{43}$/;

function isShareRecord(value: unknown): value is ShareRecord {
  return (
    isObject(value) &&
    typeof value.id === 'string' &&
    SHARE_ID.test(value.id) &&
    typeof value.key === 'string' &&
    SHARE_KEY.test(value.key) &&
    Number.isSafeInteger(value.version) &&
    (value.version as number) > 0 &&
    (value.expiresAt === null || isFiniteNumber(value.expiresAt)) &&
    isFiniteNumber(value.sharedAt) &&
    typeof value.editId === 'string'
  );
}

export class NotebookReadError extends Error {
  constructor() {
    super(READ_FAILURE);
    this.name = 'NotebookReadError';
  }
}

/** Checks a loaded or unlocked notebook and fills in missing settings; throws `NotebookReadError`. */
export function normaliseNotebook(value: unknown): NotebookDocument {
  if (!isObject(value) || !Array.isArray(value.notes) || !value.notes.every(isValidNote)) {
    throw new NotebookReadError();
  }
  const stored = isObject(value.settings) ? value.settings : {};
  const settings: Settings = { ...defaultSettings(), ...structuredClone(stored) } as Settings;
  settings.graphPhysics = clampGraphPhysics(stored.graphPhysics);
  settings.syncState =
    stored.syncState === undefined || stored.syncState === null
      ? { versions: {} }
      : (structuredClone(stored.syncState) as Settings['syncState']);
  const shares: Record<string, ShareRecord> = {};
  if (isObject(stored.shares)) {
    for (const [id, record] of Object.entries(stored.shares)) {
      if (isShareRecord(record)) shares[id] = structuredClone(record);
    }
  }
  settings.shares = shares;
  return { notes: value.notes as Note[], settings };
}
