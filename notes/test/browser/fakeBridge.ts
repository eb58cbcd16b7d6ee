// A fake `window.quorvale`, installed into the page before its scripts run
// (page.addInitScript). The function is serialised into the page, so it must not use
// anything from outside its own body.

import type { QuorvaleBridge, SecurityStatus, UpdateStatus } from '../../src/bridge/types';
import type { NotebookDocument } from '../../src/model/types';

export interface FakeOptions {
  /** What `load` answers; null for a notebook that was never saved. */
  stored?: NotebookDocument | null;
  /** `stored` as JSON text, parsed in the page: its escapes can carry text no other path keeps (lone surrogates). */
  storedJson?: string;
  /** Generate this many notes in the page instead of passing them in. */
  generate?: number;
  /** Body of every generated note. */
  generatedBody?: string;
  security?: SecurityStatus;
  /** Error text of every save while set. */
  saveError?: string | null;
  /** Members of the first update status. */
  updateStatus?: Partial<UpdateStatus>;
  /** What `updates.startup` answers: a status, null (the default), "hold" until the test
   * answers it with `answerStartup`, or "reject". */
  updateStartup?: Partial<UpdateStatus> | null | 'hold' | 'reject';
  /** The phase `updates.install` and `updates.download` answer (the current status otherwise). */
  installPhase?: UpdateStatus['phase'];
  downloadPhase?: UpdateStatus['phase'];
}

export interface BridgeCall {
  name: string;
  args: unknown[];
}

/** What the page exposes to the tests as `window.__fake`. */
export interface FakeControl {
  calls: BridgeCall[];
  saves: NotebookDocument[];
  setSaveError(message: string | null): void;
  emit(event: string, payload?: unknown): void;
  callNames(): string[];
  /** Replaces members of the update status and pushes it as "updates:changed". */
  pushUpdate(change: Partial<UpdateStatus>): void;
  /** Answers a held `updates.startup`: a status change, null, or "reject". */
  answerStartup(answer: Partial<UpdateStatus> | null | 'reject'): void;
}

declare global {
  interface Window {
    __fake: FakeControl;
  }
}

export function installFakeBridge(options: FakeOptions): void {
  const calls: BridgeCall[] = [];
  const saves: NotebookDocument[] = [];
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let saveError = options.saveError ?? null;
  let security: SecurityStatus = options.security ?? {
    enabled: false,
    locked: false,
    cleanupPending: false,
    archivedFiles: 0,
  };
  let maximized = false;

  let stored: NotebookDocument | null = options.storedJson ? JSON.parse(options.storedJson) : (options.stored ?? null);
  if (options.generate) {
    const notes = [];
    const start = Date.now() - options.generate * 1000;
    for (let i = 0; i < options.generate; i += 1) {
      const hex = i.toString(16).padStart(12, '0');
      notes.push({
        id: `00000000-0000-4000-8000-${hex}`,
        editId: `edit-${i}`,
        title: `Note ${i}`,
        folder: `Folder ${i % 7}`,
        body: options.generatedBody ?? `Body of note ${i} with a few words #tag${i % 5}`,
        favorite: i % 11 === 0,
        createdAt: start + i * 1000,
        updatedAt: start + i * 1000,
        deletedAt: null,
      });
    }
    stored = { notes, settings: { selectedId: null } } as unknown as NotebookDocument;
  }

  const record = (name: string, ...args: unknown[]) => {
    calls.push({ name, args });
  };
  const listen = (event: string) => (callback: (payload: unknown) => void) => {
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    set.add(callback);
    return () => {
      set.delete(callback);
    };
  };
  let status: UpdateStatus = {
    version: '1.3.3',
    channel: 'stable',
    phase: 'idle',
    availableVersion: null,
    progress: 0,
    message: 'Updates are checked automatically.',
    queued: false,
    ...options.updateStatus,
  };
  const emitNow = (event: string, payload: unknown) => {
    for (const callback of listeners.get(event) ?? []) callback(payload);
  };
  let settleStartup: ((answer: Partial<UpdateStatus> | null | 'reject') => void) | null = null;
  const startupAnswer = (answer: Partial<UpdateStatus> | null | 'reject'): Promise<UpdateStatus | null> => {
    if (answer === 'reject') return Promise.reject(new Error('Updates are busy.'));
    if (answer === null) return Promise.resolve(null);
    status = { ...status, ...answer };
    return Promise.resolve({ ...status });
  };
  const startup = (): Promise<UpdateStatus | null> => {
    record('update_startup');
    const planned = options.updateStartup ?? null;
    if (planned !== 'hold') return startupAnswer(planned);
    return new Promise((resolve, reject) => {
      settleStartup = (answer) => startupAnswer(answer).then(resolve, reject);
    });
  };
  const withPhase = (phase: UpdateStatus['phase'] | undefined): UpdateStatus => {
    if (phase) status = { ...status, phase };
    return { ...status };
  };
  const answer = async <T,>(name: string, value: T, ...args: unknown[]): Promise<T> => {
    record(name, ...args);
    return value;
  };

  const bridge = {
    load: () => answer('load', stored === null ? null : structuredClone(stored)),
    save: async (data: NotebookDocument) => {
      record('save', data);
      if (saveError !== null) throw new Error(saveError);
      saves.push(data);
      stored = data;
      return null;
    },
    folder: () => answer('folder', '/home/user/Documents/Zorth Notes'),
    revealFolder: () => answer('revealFolder', null),
    nativeTitleBar: true,
    chooseLocation: () => answer('chooseLocation', null),
    moveNotebook: () => Promise.reject(new Error('Choose a folder first.')),
    security: () => answer('security', { ...security }),
    enableEncryption: () => Promise.reject(new Error('Not in these tests.')),
    unlock: () => Promise.reject(new Error('Not in these tests.')),
    lock: async () => {
      record('lock');
      security = { ...security, locked: true };
      return null;
    },
    changePassword: () => answer('changePassword', null),
    cleanup: () => answer('cleanup', { ...security }),
    encryptedBackup: () => Promise.reject(new Error('Enable vault encryption first.')),
    migrationArchive: () => answer('migrationArchive', null),
    onLocked: (callback: () => void) => listen('vault:locked')(() => callback()),
    windowControls: Object.freeze({
      minimize: () => answer('window_minimize', null),
      toggleMaximize: async () => {
        record('window_toggle_maximize');
        maximized = !maximized;
        return null;
      },
      close: () => answer('window_close', null),
      maximized: () => answer('window_maximized', maximized),
      onMaximized: (callback: (state: boolean) => void) => listen('window:maximized')((value) => callback(value as boolean)),
    }),
    updates: Object.freeze({
      startup,
      status: () => answer('update_status', { ...status }),
      check: () => answer('update_check', { ...status }),
      download: async () => answer('update_download', withPhase(options.downloadPhase)),
      queue: () => answer('update_queue', { ...status }),
      install: async (data: NotebookDocument | null) => answer('update_install', withPhase(options.installPhase), data),
      ready: () => answer('update_ready', null),
      onChanged: (callback: (value: UpdateStatus) => void) =>
        listen('updates:changed')((value) => callback(value as UpdateStatus)),
    }),
  } satisfies QuorvaleBridge;

  Object.defineProperty(window, 'quorvale', { value: Object.freeze(bridge), configurable: false, writable: false });
  window.__fake = {
    calls,
    saves,
    setSaveError(message) {
      saveError = message;
    },
    emit: emitNow,
    pushUpdate(change) {
      status = { ...status, ...change };
      emitNow('updates:changed', { ...status });
    },
    answerStartup(answer) {
      settleStartup?.(answer);
    },
    callNames: () => calls.map((call) => call.name),
  };
}
