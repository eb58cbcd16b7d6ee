import { describe, expect, it, vi } from 'vitest';
import type { QuorvaleBridge, SecurityStatus } from '../bridge/types';
import { defaultSettings, newNote, READ_FAILURE } from '../model/notes';
import type { NotebookDocument } from '../model/types';
import { createNotebookStore, errorText, LOCKED_MESSAGE } from './notebookStore';

const PLAIN: SecurityStatus = { enabled: false, locked: false, cleanupPending: false, archivedFiles: 0 };

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
  reject(error: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

function fakeBridge(overrides: Partial<QuorvaleBridge>): QuorvaleBridge {
  return { security: async () => PLAIN, load: async () => null, ...overrides } as QuorvaleBridge;
}

describe('write queue', () => {
  it('sends three quick saves in order, each with its own snapshot, past a failed second save', async () => {
    const calls: { title: string; answer: Deferred<null> }[] = [];
    const api = fakeBridge({
      save: (data: NotebookDocument) => {
        const answer = deferred<null>();
        calls.push({ title: data.notes[0].title, answer });
        return answer.promise;
      },
    });
    const store = createNotebookStore(() => api);
    const note = newNote('one');
    const settings = defaultSettings();
    const notes = [note];
    const first = store.saveNotebook(notes, settings);
    notes[0] = { ...note, title: 'two' };
    const second = store.saveNotebook(notes, settings);
    notes[0] = { ...note, title: 'three' };
    const third = store.saveNotebook(notes, settings);
    notes[0].title = 'changed after the call';

    await vi.waitFor(() => expect(calls).toHaveLength(1));
    await Promise.resolve();
    expect(calls).toHaveLength(1);
    calls[0].answer.resolve(null);
    await first;
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    calls[1].answer.reject(new Error('Invalid notebook.'));
    await expect(second).rejects.toThrow('Invalid notebook.');
    await vi.waitFor(() => expect(calls).toHaveLength(3));
    calls[2].answer.resolve(null);
    await third;
    expect(calls.map((call) => call.title)).toEqual(['one', 'two', 'three']);
  });

  it('hands a save to an idle bridge within the call, and a save the bridge throws on fails alone', async () => {
    const sent: string[] = [];
    const api = fakeBridge({
      save: (data: NotebookDocument) => {
        if (data.notes[0].title === 'refused') throw new Error('The bridge went away.');
        sent.push(data.notes[0].title);
        return Promise.resolve(null);
      },
    });
    const store = createNotebookStore(() => api);
    await expect(store.saveNotebook([newNote('refused')], defaultSettings())).rejects.toThrow('The bridge went away.');
    const saved = store.saveNotebook([newNote('kept')], defaultSettings());
    expect(sent).toEqual(['kept']);
    await saved;
  });

  it('holds a save behind a pending encryption request', async () => {
    const order: string[] = [];
    const encryption = deferred<SecurityStatus>();
    const api = fakeBridge({
      enableEncryption: () => {
        order.push('encrypt');
        return encryption.promise;
      },
      save: async () => {
        order.push('save');
        return null;
      },
    });
    const store = createNotebookStore(() => api);
    const doc = { notes: [], settings: defaultSettings() };
    const encrypted = store.enableVaultEncryption('a long passphrase', doc);
    const saved = store.saveNotebook([], defaultSettings());
    await vi.waitFor(() => expect(order).toEqual(['encrypt']));
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(order).toEqual(['encrypt']);
    encryption.resolve({ ...PLAIN, enabled: true });
    await expect(encrypted).resolves.toMatchObject({ enabled: true });
    await saved;
    expect(order).toEqual(['encrypt', 'save']);
  });
});

describe('loadNotebook', () => {
  it('gives the welcome notebook, unsaved, when nothing was saved yet', async () => {
    const save = vi.fn();
    const store = createNotebookStore(() => fakeBridge({ save }));
    const { doc, notices } = await store.loadNotebook();
    expect(notices).toEqual([]);
    expect(doc.notes[0].title).toBe('A little space for big ideas');
    expect(doc.settings.selectedId).toBe(doc.notes[0].id);
    expect(save).not.toHaveBeenCalled();
  });

  it('passes on the sentences about what was set aside while reading, and only those', async () => {
    const stored = {
      notes: [],
      settings: {},
      notices: ['Sync needs to be reconnected.', 42, 'The file of the note "Plan" was kept aside.'],
    };
    const store = createNotebookStore(() => fakeBridge({ load: (async () => stored) as unknown as QuorvaleBridge['load'] }));
    const { doc, notices } = await store.loadNotebook();
    expect(notices).toEqual(['Sync needs to be reconnected.', 'The file of the note "Plan" was kept aside.']);
    expect(doc).not.toHaveProperty('notices');
  });

  it('refuses a locked notebook without calling load', async () => {
    const load = vi.fn();
    const store = createNotebookStore(() => fakeBridge({ load, security: async () => ({ ...PLAIN, enabled: true, locked: true }) }));
    await expect(store.loadNotebook()).rejects.toThrow(LOCKED_MESSAGE);
    expect(load).not.toHaveBeenCalled();
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ['an invalid note', async () => ({ notes: [{ id: 'x' }], settings: {} }), READ_FAILURE],
    ['a native failure', async () => Promise.reject(new Error('VAULT_LOCKED')), 'VAULT_LOCKED'],
  ])('passes on %s', async (_, load, message) => {
    const store = createNotebookStore(() => fakeBridge({ load: load as QuorvaleBridge['load'] }));
    await expect(store.loadNotebook()).rejects.toThrow(message);
  });
});

describe('errorText', () => {
  it.each<[unknown, string]>([
    [new Error('Native text.'), 'Native text.'],
    ['plain text', 'plain text'],
    [new Error(''), 'Fallback.'],
    [{ message: 'not an Error' }, 'Fallback.'],
    [undefined, 'Fallback.'],
  ])('errorText(%o)', (error, text) => {
    expect(errorText(error, 'Fallback.')).toBe(text);
  });
});

describe('snapshotDocument', () => {
  it('copies nested members so later changes do not reach the snapshot', async () => {
    const { snapshotDocument } = await import('./notebookStore');
    const note = { ...newNote('a'), extra: { nested: [1] } };
    const settings = { ...defaultSettings(), folders: ['x'] };
    const copy = snapshotDocument([note], settings);
    note.extra.nested.push(2);
    settings.folders.push('y');
    expect(copy.notes[0].extra).toEqual({ nested: [1] });
    expect(copy.settings.folders).toEqual(['x']);
    expect(copy.notes[0]).not.toBe(note);
  });

  it('copies a note object once, frozen, and a changed note afresh', async () => {
    const { snapshotDocument } = await import('./notebookStore');
    const { updateNote } = await import('../model/notes');
    const note = newNote('before');
    const first = snapshotDocument([note], defaultSettings());
    const changed = updateNote(note, { title: 'after' });
    const second = snapshotDocument([note, changed], defaultSettings());
    expect(second.notes[0]).toBe(first.notes[0]);
    expect(second.notes.map((copy) => copy.title)).toEqual(['before', 'after']);
    expect(() => {
      first.notes[0].title = 'changed by the bridge';
    }).toThrow(TypeError);
  });
});

describe('bridge events and updates', () => {
  const missing = () => {
    throw new Error('The notebook is not available in this window.');
  };

  it('without a bridge: the folder is refused, the lock event and the updater are inert', async () => {
    const store = createNotebookStore(missing);
    await expect(store.notebookFolder()).rejects.toThrow('not available');
    expect(() => store.onLocked(() => undefined)()).not.toThrow();
    expect(store.updates()).toBeNull();
  });

  it('hands on the sentences of a save notice, and nothing for an empty or malformed one', () => {
    let deliver: (payload: unknown) => void = () => undefined;
    const stop = vi.fn();
    const onNotice = vi.fn((callback: (payload: unknown) => void) => {
      deliver = callback;
      return stop;
    });
    const store = createNotebookStore(() => fakeBridge({ onNotice }));
    const heard: string[][] = [];
    const unsubscribe = store.onSaveNotices((notices) => heard.push(notices));
    const kept = 'The note "Plan" was changed outside Vellumry; that text is kept in ".quorvale/recovered/Plan-1.md".';
    for (const payload of [{ notices: [kept, 7] }, { notices: [] }, { notices: 'text' }, null, 'text', undefined]) {
      deliver(payload);
    }
    expect(heard).toEqual([[kept]]);
    unsubscribe();
    expect(stop).toHaveBeenCalledOnce();
    // A bridge without the event, or none at all: nothing to hear, nothing breaks.
    expect(() => createNotebookStore(() => fakeBridge({})).onSaveNotices(() => undefined)()).not.toThrow();
    expect(() => createNotebookStore(missing).onSaveNotices(() => undefined)()).not.toThrow();
  });

  it('forwards the lock event, and the update hand-off to the updates group of the bridge', async () => {
    const stop = vi.fn();
    const onLocked = vi.fn((_callback: () => void) => stop);
    const install = vi.fn(async () => ({ phase: 'installing' }) as never);
    const ready = vi.fn(async () => null);
    const store = createNotebookStore(() => fakeBridge({ onLocked, updates: { install, ready } as never }));
    const callback = () => undefined;
    store.onLocked(callback)();
    expect(onLocked).toHaveBeenCalledWith(callback);
    expect(stop).toHaveBeenCalledOnce();
    const doc = { notes: [], settings: defaultSettings() } as NotebookDocument;
    await store.updates()!.install(doc);
    await store.updates()!.ready();
    expect(install).toHaveBeenCalledWith(doc);
    expect(ready).toHaveBeenCalledOnce();
  });
});
