import { describe, expect, it, vi } from 'vitest';
import type { StickiesBridge, StickyEdit } from '../bridge/types';
import { defaultSettings } from '../model/settings';
import type { Note, NotebookDocument } from '../model/types';
import { createNotebookRelay, OPEN_FAILED } from './notebookRelay';

const note = (id: string, changes: Partial<Note> = {}): Note => ({
  id,
  editId: `e-${id}`,
  title: id.toUpperCase(),
  folder: 'Notes',
  body: `body ${id}`,
  favorite: false,
  createdAt: 1,
  updatedAt: 1,
  deletedAt: null,
  ...changes,
});

function setup(bridge: Partial<StickiesBridge> = {}) {
  let doc: NotebookDocument = { notes: [note('a'), note('b'), note('c')], settings: defaultSettings() };
  const listeners: Record<string, (value: never) => void> = {};
  const stickies: StickiesBridge = {
    open: vi.fn(async () => null),
    restore: vi.fn(async () => []),
    send: vi.fn(async () => null),
    forget: vi.fn(async () => null),
    onRequest: (callback) => ((listeners.request = callback), () => undefined),
    onEdit: (callback) => ((listeners.edit = callback), () => undefined),
    onReveal: (callback) => ((listeners.reveal = callback), () => undefined),
    ...bridge,
  };
  const host = {
    stickies,
    current: () => doc,
    change: (update: (current: NotebookDocument) => NotebookDocument) => {
      doc = update(doc);
    },
    touch: vi.fn(),
    reveal: vi.fn(),
    showToast: vi.fn(),
  };
  const relay = createNotebookRelay(host);
  relay.subscribe();
  const set = (update: (current: NotebookDocument) => NotebookDocument) => {
    doc = update(doc);
    relay.relayAll();
  };
  const edit = (value: StickyEdit) => listeners.edit(value as never);
  const sentBodies = async () => {
    await Promise.resolve();
    return vi.mocked(stickies.send).mock.calls.map(([id, payload]) => `${id}:${payload.body}:${payload.theme}:${payload.ack}`);
  };
  return { relay, host, stickies, set, edit, sentBodies, doc: () => doc };
}

describe('the notebook side of the relay', () => {
  it('sends each tracked note once per change of the theme and only the note that changed otherwise', async () => {
    const { relay, set, sentBodies } = setup();
    relay.track('a');
    relay.track('b');
    set((doc) => ({ ...doc, settings: { ...doc.settings, theme: 'light' } }));
    expect(await sentBodies()).toEqual(['a:body a:light:0', 'b:body b:light:0']);
    set((doc) => ({ ...doc, notes: doc.notes.map((n) => (n.id === 'b' ? { ...n, body: 'new b' } : n)) }));
    set((doc) => ({ ...doc, notes: doc.notes.map((n) => (n.id === 'c' ? { ...n, body: 'untracked' } : n)) }));
    expect(await sentBodies()).toEqual(['a:body a:light:0', 'b:body b:light:0', 'b:new b:light:0']);
  });

  it('follows tracked notes as they move in the notebook and forgets one that is removed', async () => {
    const { relay, set, sentBodies, stickies } = setup();
    relay.track('a');
    relay.track('c');
    const body = (id: string, text: string) => (n: Note) => (n.id === id ? { ...n, body: text } : n);
    // Each send settles before the next change, so every change shows as a send of its own.
    const step = async (update: (doc: NotebookDocument) => NotebookDocument) => {
      set(update);
      await new Promise((done) => setTimeout(done, 0));
    };
    await step((doc) => ({ ...doc, notes: [note('z'), ...doc.notes.map(body('c', 'c after an insert'))] }));
    await step((doc) => ({ ...doc, notes: [...doc.notes].reverse().map(body('a', 'a after a reorder')) }));
    await step((doc) => ({ ...doc, notes: doc.notes.map(body('a', 'a in place')) }));
    await step((doc) => ({ ...doc, notes: doc.notes.filter((n) => n.id !== 'c').map(body('a', 'a once c is gone')) }));
    expect(await sentBodies()).toEqual([
      'a:body a:dark:0',
      'c:c after an insert:dark:0',
      'a:a after a reorder:dark:0',
      'a:a in place:dark:0',
      'a:a once c is gone:dark:0',
    ]);
    expect(stickies.forget).toHaveBeenCalledWith('c');
    expect(relay.tracked.has('c')).toBe(false);
  });

  it('records the number of an edit it cannot merge and forgets the window of a trashed note', async () => {
    const { relay, edit, set, stickies, host, doc } = setup();
    relay.track('a');
    set((current) => ({ ...current, notes: current.notes.map((n) => (n.id === 'a' ? { ...n, deletedAt: 9 } : n)) }));
    expect(stickies.forget).toHaveBeenCalledWith('a');
    expect(relay.tracked.has('a')).toBe(false);

    const before = doc();
    edit({ id: 'c', body: 'body c', seq: 4 });
    expect(doc()).toBe(before);
    expect(host.touch).toHaveBeenCalledTimes(1);
    set((current) => ({ ...current, notes: current.notes.map((n) => (n.id === 'c' ? { ...n, title: 'Renamed' } : n)) }));
    await Promise.resolve();
    expect(vi.mocked(stickies.send).mock.calls.at(-1)?.[1]).toMatchObject({ id: 'c', title: 'Renamed', ack: 4 });

    edit({ id: 'gone', body: 'late', seq: 1 });
    expect(stickies.forget).toHaveBeenLastCalledWith('gone');
  });

  it('shows the native refusal of an open, or a sentence of its own, and tracks only what opened', async () => {
    const failures = [new Error('Unlock your notebook first.'), new Error(''), 'no message'];
    for (const failure of failures) {
      const { relay, host } = setup({ open: () => Promise.reject(failure) });
      await relay.open('a');
      expect(relay.tracked.size).toBe(0);
      const shown = failure instanceof Error ? failure.message || OPEN_FAILED : failure;
      expect(host.showToast).toHaveBeenCalledWith(shown);
    }
    const { relay } = setup({ restore: async () => ['b', 'c'] });
    await relay.restore();
    await relay.open('a');
    expect([...relay.tracked]).toEqual(['b', 'c', 'a']);
  });
});
