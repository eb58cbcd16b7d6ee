// A fake `window.quorvale`, installed into the page before its scripts run
// (page.addInitScript). The function is serialised into the page, so it must not use
// anything from outside its own body.

import type {
  DownloadOutcome,
  QuorvaleBridge,
  StickiesBridge,
  StickyEdit,
  SecurityStatus,
  UpdateStatus,
} from '../../src/bridge/types';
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
  /** Offer sticky notes: what `restore` answers, and the error text of every `open`. */
  stickies?: { restore?: string[]; openError?: string };
  /** The vault password of an encrypted notebook; `enableEncryption` sets it too. */
  vaultPassword?: string;
  /** What the folder picker of `chooseLocation` answers. */
  chosenFolder?: string | null;
  /** Error text of a move of the notebook folder. */
  moveError?: string;
  /** The envelope `encryptedBackup` answers. */
  backupEnvelope?: unknown;
  /** The entries `migrationArchive` answers. */
  archive?: { path: string; digest: string; bytes: string }[];
  /** Members of the first update status. */
  updateStatus?: Partial<UpdateStatus>;
  /** What `updates.startup` answers: a status, null (the default), "hold" until the test
   * answers it with `answerStartup`, or "reject". */
  updateStartup?: Partial<UpdateStatus> | null | 'hold' | 'reject';
  /** The phase `updates.install` and `updates.download` answer (the current status otherwise). */
  installPhase?: UpdateStatus['phase'];
  downloadPhase?: UpdateStatus['phase'];
  /** The confirmation code `deviceLink.start` answers; its `wait` resolves or rejects from the test. */
  linkCode?: string;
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
  /** While held, saves wait; releasing lets every waiting save finish. */
  holdSaves(held: boolean): void;
  emit(event: string, payload?: unknown): void;
  callNames(): string[];
  /** Replaces members of the update status and pushes it as "updates:changed". */
  pushUpdate(change: Partial<UpdateStatus>): void;
  /** Answers a held `updates.startup`: a status change, null, or "reject". */
  answerStartup(answer: Partial<UpdateStatus> | null | 'reject'): void;
  /** Settles the `deviceLink.wait` in flight: a kit, or a rejection with `error`. */
  settleWait(kit: string | null, error?: string): void;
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
  let held: { promise: Promise<void>; release: () => void } | null = null;
  let security: SecurityStatus = options.security ?? {
    enabled: false,
    locked: false,
    cleanupPending: false,
    archivedFiles: 0,
  };
  let maximized = false;
  let password: string | null = options.vaultPassword ?? null;
  // The native side remembers a chosen folder for one move attempt only.
  let pendingFolder: string | null = null;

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

  let settleWait: (kit: string | null, error?: string) => void = () => undefined;
  const deviceLink = Object.freeze({
    start: () => answer('link_start', { code: options.linkCode ?? '51S-JMX', expiresAt: Date.now() + 600_000 }),
    wait: () => {
      record('link_wait');
      return new Promise<string>((resolve, reject) => {
        settleWait = (kit, error) => (kit === null ? reject(new Error(error)) : resolve(kit));
      });
    },
    reopen: () => answer('link_reopen', null),
    cancel: () => answer('link_cancel', null),
  });

  const bridge = {
    deviceLink,
    load: () => answer('load', stored === null ? null : structuredClone(stored)),
    save: async (data: NotebookDocument) => {
      record('save', data);
      if (held) await held.promise;
      if (saveError !== null) throw new Error(saveError);
      saves.push(data);
      stored = data;
      return null;
    },
    folder: () => answer('folder', '/home/user/Documents/Zorth Notes'),
    revealFolder: () => answer('revealFolder', null),
    nativeTitleBar: true,
    chooseLocation: async () => {
      record('chooseLocation');
      pendingFolder = options.chosenFolder ?? null;
      return pendingFolder;
    },
    moveNotebook: async (data: NotebookDocument | null) => {
      record('moveNotebook', data);
      const target = pendingFolder;
      pendingFolder = null;
      if (target === null) throw new Error('Choose a folder first.');
      if (options.moveError) throw new Error(options.moveError);
      return { root: target, files: 1, encrypted: security.enabled };
    },
    security: () => answer('security', { ...security }),
    enableEncryption: async (next: string, data: NotebookDocument) => {
      record('enableEncryption', next, data);
      if (next.length < 12) throw new Error('Use a vault password of at least 12 characters.');
      password = next;
      stored = data;
      security = { ...security, enabled: true, locked: false };
      return { ...security };
    },
    unlock: async (given: string) => {
      record('unlock', given);
      if (password === null || given !== password) {
        throw new Error('The password is incorrect, or this encrypted vault has been modified. Your stored vault is unchanged.');
      }
      security = { ...security, locked: false };
      return structuredClone(stored ?? ({ notes: [], settings: {} } as unknown as NotebookDocument));
    },
    lock: async () => {
      record('lock');
      security = { ...security, locked: true };
      return null;
    },
    changePassword: async (current: string, next: string) => {
      record('changePassword', current, next);
      if (current !== password) throw new Error('The current password is incorrect.');
      password = next;
      return null;
    },
    cleanup: () => answer('cleanup', { ...security }),
    encryptedBackup: async () => {
      record('encryptedBackup');
      if (!security.enabled) throw new Error('Enable vault encryption first.');
      return (options.backupEnvelope ?? { kind: 'quorvale-protected-vault' }) as never;
    },
    migrationArchive: () => answer('migrationArchive', options.archive ?? null),
    onLocked: (callback: () => void) => listen('vault:locked')(() => callback()),
    onNotice: listen('vault:notice'),
    onDownload: (callback: (outcome: DownloadOutcome) => void) =>
      listen('download:done')((value) => callback(value as DownloadOutcome)),
    onLockRequest: (callback: () => void) => listen('vault:lock-request')(() => callback()),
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
      onCloseRequest: (callback: () => void) => listen('window:close-request')(() => callback()),
      finishClose: (saved: boolean) => answer('window_close_finish', null, saved),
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

  const stickyOptions = options.stickies;
  const stickies: StickiesBridge | undefined = stickyOptions && {
    open: async (id) => {
      record('sticky_open', id);
      if (stickyOptions.openError !== undefined) throw new Error(stickyOptions.openError);
      return null;
    },
    restore: () => answer('sticky_restore', stickyOptions.restore ?? []),
    send: (id, note) => answer('sticky_send', null, id, note),
    forget: (id) => answer('sticky_forget', null, id),
    onRequest: (callback) => listen('sticky:request')((id) => callback(id as string)),
    onEdit: (callback) => listen('sticky:edit')((edit) => callback(edit as StickyEdit)),
    onReveal: (callback) => listen('sticky:reveal')((id) => callback(id as string)),
  };
  const full = stickies ? { ...bridge, stickies: Object.freeze(stickies) } : bridge;
  Object.defineProperty(window, 'quorvale', { value: Object.freeze(full), configurable: false, writable: false });
  window.__fake = {
    calls,
    saves,
    holdSaves(on) {
      if (on && !held) {
        let release = () => undefined as void;
        const promise = new Promise<void>((resolve) => (release = resolve));
        held = { promise, release };
      } else if (!on && held) {
        held.release();
        held = null;
      }
    },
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
    settleWait: (kit, error) => settleWait(kit, error),
  };
}
