// The check every loaded, unlocked or received notebook passes: each note well-formed and
// within the limits, missing settings filled in, unknown share records dropped.

import { isObject } from '../lib/isObject';
import { MAX_BODY, MAX_EDIT_ID, MAX_FOLDER, MAX_TITLE } from './limits';
import { clampGraphPhysics, defaultSettings } from './settings';
import type { Note, NotebookDocument, Settings, ShareRecord } from './types';

export const READ_FAILURE = 'This notebook could not be read. Your stored data has not been replaced.';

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
