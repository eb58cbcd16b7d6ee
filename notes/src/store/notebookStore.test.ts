import { describe, expect, it, vi } from 'vitest';
import { jsonTextString } from '../bridge/shell';
import type { JsonText, QuorvaleBridge, SecurityStatus } from '../bridge/types';
import { READ_FAILURE } from '../model/normalise';
import { newNote } from '../model/noteEdits';
import { defaultSettings } from '../model/settings';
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

/** A bridge whose every queued call waits until the test answers it, in the order made. */
function scriptedBridge() {
  const calls: { what: string; answer: Deferred<unknown> }[] = [];
  const call = (what: string) => {
    const answer = deferred<unknown>();
    calls.push({ what, answer });
    return answer.promise;
  };
  const titles = (data: NotebookDocument) => `save ${data.notes.map((note) => note.title).join('+')}`;
  const api = fakeBridge({
    save: (text: JsonText) => call(titles(JSON.parse(jsonTextString(text)) as NotebookDocument)) as Promise<null>,
    enableEncryption: () => call('encrypt') as Promise<SecurityStatus>,
    unlock: () => call('unlock') as Promise<NotebookDocument>,
    lock: () => call('lock') as Promise<null>,
  });
  return { api, calls };
}

type Step = { save: string } | { task: 'encrypt' | 'unlock' | 'lock' } | { answer: number; fail?: string } | { sent: number };

interface QueueCase {
  name: string;
  steps: Step[];
  /** What reached the bridge, in order. */
  sent: string[];
  /** How each request settled, in the order the steps made them: "ok" or the error text. */
  settled: string[];
}

const QUEUE_CASES: QueueCase[] = [
  {
    name: 'only the newest of the saves waiting behind one in flight goes, and each settles with it',
    steps: [{ save: 'a' }, { save: 'b' }, { save: 'c' }, { save: 'd' }, { answer: 0 }, { answer: 1 }],
    sent: ['save a', 'save d'],
    settled: ['ok', 'ok', 'ok', 'ok'],
  },
  {
    name: 'a failed save fails the requests it carried, and the next save still runs',
    steps: [{ save: 'a' }, { save: 'b' }, { save: 'c' }, { answer: 0 }, { answer: 1, fail: 'Disk full.' }, { save: 'd' }, { answer: 2 }],
    sent: ['save a', 'save c', 'save d'],
    settled: ['ok', 'Disk full.', 'Disk full.', 'ok'],
  },
  {
    name: 'a save in flight is never replaced: a newer one waits for it',
    steps: [{ save: 'a' }, { save: 'b' }, { answer: 0 }, { sent: 2 }, { save: 'c' }, { answer: 1 }, { answer: 2 }],
    sent: ['save a', 'save b', 'save c'],
    settled: ['ok', 'ok', 'ok'],
  },
  {
    name: 'saves are not merged across an encryption request, which keeps its place',
    steps: [
      { save: 'a' },
      { save: 'b' },
      { task: 'encrypt' },
      { save: 'c' },
      { save: 'd' },
      { answer: 0 },
      { answer: 1 },
      { answer: 2 },
      { answer: 3 },
    ],
    sent: ['save a', 'save b', 'encrypt', 'save d'],
    settled: ['ok', 'ok', 'ok', 'ok', 'ok'],
  },
  {
    name: 'a save asked for before a lock reaches the disk before it',
    steps: [
      { save: 'a' },
      { save: 'b' },
      { task: 'lock' },
      { save: 'c' },
      { answer: 0 },
      { answer: 1 },
      { answer: 2, fail: 'Busy.' },
      { answer: 3, fail: 'Unlock your notebook before saving.' },
    ],
    sent: ['save a', 'save b', 'lock', 'save c'],
    settled: ['ok', 'ok', 'Busy.', 'Unlock your notebook before saving.'],
  },
  {
    name: 'an unlock keeps its place between saves',
    steps: [{ save: 'a' }, { task: 'unlock' }, { save: 'b' }, { answer: 0 }, { answer: 1, fail: 'Wrong password.' }, { answer: 2 }],
    sent: ['save a', 'unlock', 'save b'],
    settled: ['ok', 'Wrong password.', 'ok'],
  },
];

describe('write queue', () => {
  it.each(QUEUE_CASES)('$name', async ({ steps, sent, settled }) => {
    const { api, calls } = scriptedBridge();
    const store = createNotebookStore(() => api);
    const settings = defaultSettings();
    const results: string[] = [];
    const requests: Promise<void>[] = [];
    const track = (promise: Promise<unknown>) => {
      const index = results.push('pending') - 1;
      requests.push(
        promise.then(
          () => void (results[index] = 'ok'),
          (error: unknown) => void (results[index] = errorText(error, '?')),
        ),
      );
    };
    for (const step of steps) {
      if ('save' in step) track(store.saveNotebook([newNote(step.save)], settings));
      else if ('task' in step) {
        const doc = { notes: [], settings };
        if (step.task === 'encrypt') track(store.enableVaultEncryption('a long passphrase', doc));
        if (step.task === 'unlock') track(store.unlockNotebook('a long passphrase'));
        if (step.task === 'lock') track(store.lockNotebook());
      } else if ('sent' in step) {
        await vi.waitFor(() => expect(calls).toHaveLength(step.sent));
      } else {
        await vi.waitFor(() => expect(calls.length).toBeGreaterThan(step.answer));
        const { answer } = calls[step.answer];
        if (step.fail) answer.reject(new Error(step.fail));
        else answer.resolve(calls[step.answer].what === 'unlock' ? { notes: [], settings } : null);
      }
    }
    await Promise.all(requests);
    expect(calls.map((call) => call.what)).toEqual(sent);
    expect(results).toEqual(settled);
  });

  it('sends the document as it was asked for, and hands a save to an idle bridge within the call', async () => {
    const sent: string[] = [];
    const api = fakeBridge({
      save: async (text: JsonText) => {
        sent.push(jsonTextString(text));
        return null;
      },
    });
    const store = createNotebookStore(() => api);
    const note = newNote('één ✓ 😀'); // its bytes are UTF-8
    const settings = { ...defaultSettings(), folders: ['Ideas'] };
    const notes = [note, newNote('second'), newNote('third')];
    const asked = [...notes];
    const saved = store.saveNotebook(notes, settings);
    notes[0] = { ...note, title: 'replaced after the call' };
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0])).toEqual({ notes: asked, settings });
    expect(sent[0]).toBe(JSON.stringify({ notes: asked, settings }));
    await saved;
    // The same notes in another order: each text is kept once and sent where it now stands.
    await store.saveNotebook([asked[2], asked[0], asked[1]], settings);
    expect(sent[1]).toBe(JSON.stringify({ notes: [asked[2], asked[0], asked[1]], settings }));
  });

  it('a save the bridge throws on fails alone', async () => {
    const sent: string[] = [];
    const api = fakeBridge({
      save: (text: JsonText) => {
        const data = JSON.parse(jsonTextString(text)) as NotebookDocument;
        if (data.notes[0].title === 'refused') throw new Error('The bridge went away.');
        sent.push(data.notes[0].title);
        return Promise.resolve(null);
      },
    });
    const store = createNotebookStore(() => api);
    await expect(store.saveNotebook([newNote('refused')], defaultSettings())).rejects.toThrow('The bridge went away.');
    await store.saveNotebook([newNote('kept')], defaultSettings());
    expect(sent).toEqual(['kept']);
  });

  it('idle settles once every queued task has, failures included', async () => {
    const { api, calls } = scriptedBridge();
    const store = createNotebookStore(() => api);
    void store.saveNotebook([newNote('a')], defaultSettings()).catch(() => undefined);
    void store.lockNotebook().catch(() => undefined);
    let idle = false;
    void store.idle().then(() => (idle = true));
    calls[0].answer.reject(new Error('Disk full.'));
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    expect(idle).toBe(false);
    calls[1].answer.resolve(null);
    await vi.waitFor(() => expect(idle).toBe(true));
  });

  it('reuses note texts while saves follow each other, and lets them go once the queue is quiet', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const sent: string[] = [];
      const api = fakeBridge({
        save: async (text: JsonText) => {
          sent.push((JSON.parse(jsonTextString(text)) as NotebookDocument).notes[0].title);
          return null;
        },
      });
      const store = createNotebookStore(() => api, 1000);
      const note = newNote('first');
      await store.saveNotebook([note], defaultSettings());
      // Changed in place only to see which text a save sends: notes are otherwise immutable.
      (note as { title: string }).title = 'second';
      vi.advanceTimersByTime(900);
      await store.saveNotebook([note], defaultSettings());
      vi.advanceTimersByTime(900);
      await store.saveNotebook([note], defaultSettings());
      vi.advanceTimersByTime(1000);
      await store.saveNotebook([note], defaultSettings());
      expect(sent).toEqual(['first', 'first', 'first', 'second']);
    } finally {
      vi.useRealTimers();
    }
  });

  it('asks the web process to collect once saves and loads have been quiet, not while saves follow each other', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      const releaseMemory = vi.fn();
      const save = deferred<null>();
      const api = fakeBridge({ save: () => save.promise, releaseMemory });
      const store = createNotebookStore(() => api, 1000, 300);
      // After a load: once for what it left, once more as the note texts go.
      await store.loadNotebook();
      vi.advanceTimersByTime(299);
      expect(releaseMemory).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(releaseMemory).toHaveBeenCalledOnce();
      vi.advanceTimersByTime(700);
      expect(releaseMemory).toHaveBeenCalledTimes(2);

      const saved = store.saveNotebook([newNote('first')], defaultSettings());
      // A save still being written holds the release back however long it takes.
      vi.advanceTimersByTime(5000);
      save.resolve(null);
      await saved;
      vi.advanceTimersByTime(299);
      expect(releaseMemory).toHaveBeenCalledTimes(2);
      vi.advanceTimersByTime(1);
      expect(releaseMemory).toHaveBeenCalledTimes(3);
      vi.advanceTimersByTime(700);
      expect(releaseMemory).toHaveBeenCalledTimes(4);
    } finally {
      vi.useRealTimers();
    }
  });

  it('hands the update to the updater only after the saves asked for before it', async () => {
    const order: string[] = [];
    const save = deferred<null>();
    const install = vi.fn(async () => {
      order.push('install');
      return { phase: 'installing' } as never;
    });
    const api = fakeBridge({
      save: () => {
        order.push('save');
        return save.promise;
      },
      updates: { install } as never,
    });
    const store = createNotebookStore(() => api);
    const saved = store.saveNotebook([newNote('a')], defaultSettings());
    const installed = store.updates()!.install(null);
    await new Promise((resolve) => setTimeout(resolve, 5));
    expect(order).toEqual(['save']);
    save.resolve(null);
    await saved;
    await installed;
    expect(order).toEqual(['save', 'install']);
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

  describe('whether the loaded document must be written back', () => {
    const onDisk = () => ({ notes: [{ ...newNote('Kept'), updatedAt: 1000 }], settings: defaultSettings() });
    const cases: [string, () => unknown, boolean][] = [
      ['the document as stored', onDisk, false],
      [
        'settings stored in another member order',
        () => {
          const doc = onDisk();
          return { ...doc, settings: Object.fromEntries(Object.entries(doc.settings).reverse()) };
        },
        false,
      ],
      ['nothing stored yet (the welcome notebook)', () => null, true],
      ['settings the check fills in', () => ({ ...onDisk(), settings: {} }), true],
      [
        'a share record the check drops',
        () => {
          const doc = onDisk();
          return { ...doc, settings: { ...doc.settings, shares: { bad: { id: 'bad' } } } };
        },
        true,
      ],
      [
        'a note edited outside the program, stamped by the load',
        () => {
          const doc = onDisk();
          doc.notes[0].updatedAt = Date.now() + 1000;
          return doc;
        },
        true,
      ],
      ['a notice about what the load set aside', () => ({ ...onDisk(), notices: ['The file was kept aside.'] }), true],
    ];
    it.each(cases)('%s', async (_what, stored, needsSave) => {
      const store = createNotebookStore(() => fakeBridge({ load: (async () => stored()) as unknown as QuorvaleBridge['load'] }));
      expect((await store.loadNotebook()).needsSave).toBe(needsSave);
    });
  });

  it('refuses a locked notebook without calling load', async () => {
    const load = vi.fn();
    const store = createNotebookStore(() => fakeBridge({ load, security: async () => ({ ...PLAIN, enabled: true, locked: true }) }));
    await expect(store.loadNotebook()).rejects.toThrow(LOCKED_MESSAGE);
    expect(load).not.toHaveBeenCalled();
  });

  it('answers the document the unlock read, once, without reading the notebook again', async () => {
    // Saved a minute ago: nothing the unlock's check changes.
    const unlocked = { notes: [{ ...newNote('From the unlock'), updatedAt: Date.now() - 60_000 }], settings: defaultSettings() };
    const load = vi.fn(async () => ({ notes: [newNote('From the disk')], settings: {} }));
    const store = createNotebookStore(() => fakeBridge({ load: load as never, unlock: async () => unlocked }));
    await store.unlockNotebook('a long passphrase');
    const first = await store.loadNotebook();
    expect(first.doc.notes[0].title).toBe('From the unlock');
    expect(first.needsSave).toBe(false);
    expect(load).not.toHaveBeenCalled();
    expect((await store.loadNotebook()).doc.notes[0].title).toBe('From the disk');
  });

  it('writes back an unlocked document only where the check changed it', async () => {
    const store = createNotebookStore(() =>
      fakeBridge({
        unlock: (async () => ({ notes: [{ ...newNote('Secret'), updatedAt: 1 }], settings: {} })) as unknown as QuorvaleBridge['unlock'],
      }),
    );
    await store.unlockNotebook('a long passphrase');
    expect((await store.loadNotebook()).needsSave).toBe(true);
  });

  it.each<[string, boolean]>([
    ['when the page locks it', true],
    ['when a load finds it locked', false],
  ])('forgets the unlocked document %s', async (_, pageLocks) => {
    let locked = false;
    const load = vi.fn(async () => null);
    const store = createNotebookStore(() =>
      fakeBridge({
        load,
        security: async () => ({ ...PLAIN, enabled: true, locked }),
        unlock: async () => ({ notes: [newNote('Secret')], settings: defaultSettings() }),
        lock: async () => null,
      }),
    );
    await store.unlockNotebook('a long passphrase');
    if (pageLocks) await store.lockNotebook();
    else {
      locked = true;
      await expect(store.loadNotebook()).rejects.toThrow(LOCKED_MESSAGE);
      locked = false;
    }
    expect((await store.loadNotebook()).doc.notes[0].title).not.toBe('Secret');
    expect(load).toHaveBeenCalledOnce();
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
    const { updateNote } = await import('../model/noteEdits');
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
