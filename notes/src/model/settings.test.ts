import { describe, expect, it } from 'vitest';
import { ID } from './noteFixture.test-support';
import { clampGraphPhysics, defaultSettings, detachSync, isSelectionOnlyChange, selectNote, setNoteView } from './settings';
import type { NotebookDocument, Settings } from './types';

describe('settings operations', () => {
  it.each<[string, Partial<Settings>, string | null, string]>([
    ['a fixed openIn wins', { openIn: 'visual', view: 'read', noteViews: { [ID]: 'write' } }, ID, 'visual'],
    ['per-note uses the remembered view', { openIn: 'per-note', view: 'read', noteViews: { [ID]: 'write' } }, ID, 'write'],
    ['per-note without a memory keeps the view', { openIn: 'per-note', view: 'visual' }, ID, 'visual'],
    ['last keeps the view', { openIn: 'last', view: 'write', noteViews: { [ID]: 'read' } }, ID, 'write'],
    ['clearing the selection', { openIn: 'read', view: 'write' }, null, 'read'],
  ])('selectNote: %s', (_, settings, id, view) => {
    const result = selectNote({ ...defaultSettings(), ...settings }, id);
    expect(result.selectedId).toBe(id);
    expect(result.view).toBe(view);
  });

  it('setNoteView remembers at most 500 notes and forgets the oldest', () => {
    const noteViews: Settings['noteViews'] = {};
    for (let i = 0; i < 500; i += 1) noteViews[`n${i}`] = 'read';
    const result = setNoteView({ ...defaultSettings(), noteViews, selectedId: 'new' }, 'write');
    const keys = Object.keys(result.noteViews);
    expect(keys).toHaveLength(500);
    expect(keys[0]).toBe('n1');
    expect(keys.at(-1)).toBe('new');
    expect(result.view).toBe('write');
  });

  it('setNoteView moves a re-used note to the end and without a selection only changes the view', () => {
    const settings = { ...defaultSettings(), noteViews: { a: 'read', b: 'read' } as Settings['noteViews'], selectedId: 'a' };
    expect(Object.keys(setNoteView(settings, 'visual').noteViews)).toEqual(['b', 'a']);
    const none = setNoteView({ ...settings, selectedId: null }, 'write');
    expect(none.noteViews).toBe(settings.noteViews);
    expect(none.view).toBe('write');
  });

  it.each<[string, unknown, object]>([
    ['out of range and text values', { center: 5, distance: 10, repel: '2' }, { center: 3, repel: 1, link: 1, distance: 20 }],
    ['not finite and negative', { link: Number.NaN, repel: -1, distance: 1e9 }, { center: 1, repel: 0, link: 1, distance: 300 }],
    ['not an object', 'x', { center: 1, repel: 1, link: 1, distance: 70 }],
    ['extra members are dropped, steps not applied', { center: 1.01, extra: 1 }, { center: 1.01, repel: 1, link: 1, distance: 70 }],
  ])('clampGraphPhysics: %s', (_, value, expected) => {
    expect(clampGraphPhysics(value)).toEqual(expected);
  });

  it('detachSync keeps the connection for a reconnect', () => {
    const sync = { endpoint: 'https://sync.example', token: 't', vaultId: 'v', key: 'k' };
    const settings = { ...defaultSettings(), sync, syncState: { versions: { a: 1 } }, lastSynced: 5 };
    expect(detachSync(settings)).toMatchObject({ sync: null, disconnectedSync: sync, syncState: { versions: {} }, lastSynced: null });
    const older = { ...sync, vaultId: 'old' };
    expect(detachSync({ ...defaultSettings(), disconnectedSync: older }).disconnectedSync).toBe(older);
  });
});

describe('a change of the selection alone', () => {
  const before: NotebookDocument = { notes: [], settings: { ...defaultSettings(), selectedId: ID } };
  it.each<[string, (doc: NotebookDocument) => NotebookDocument, boolean]>([
    ['another note selected', (doc) => ({ ...doc, settings: selectNote(doc.settings, 'other') }), true],
    ['the selection cleared', (doc) => ({ ...doc, settings: selectNote(doc.settings, null) }), true],
    [
      'the selection and another setting',
      (doc) => ({ ...doc, settings: { ...selectNote(doc.settings, 'other'), pristine: false } }),
      false,
    ],
    ['the notes replaced', (doc) => ({ notes: [], settings: selectNote(doc.settings, 'other') }), false],
    ['a setting added', (doc) => ({ ...doc, settings: { ...selectNote(doc.settings, 'other'), extra: 1 } }), false],
    ['the settings copied unchanged', (doc) => ({ ...doc, settings: { ...doc.settings } }), true],
  ])('%s', (_, update, only) => {
    expect(isSelectionOnlyChange(before, update(before))).toBe(only);
  });
});
