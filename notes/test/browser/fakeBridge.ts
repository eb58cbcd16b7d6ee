// A fake native side for the notebook window, answering each of its commands as the program
// would, over the fake shell (fakeShell.ts), so that the page's own client runs over it.
// Installed into the page before its scripts run (page.addInitScript), after the fake shell.
// The function is serialised into the page, so it must not use anything from outside its
// own body.

import type { AnswerOf, ArgsOf, NotebookCommands } from '../../src/bridge/commands';
import type { SecurityStatus, StickyEdit, UpdateStatus } from '../../src/bridge/types';
import type { NotebookDocument } from '../../src/model/types';
import type { BridgeCall, FakeAnswer } from './fakeShell';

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
  /** Sticky notes: what `sticky_restore` answers, and the error text of every `sticky_open`. */
  /** `flushEdit`: the last edit a sticky window sends when the notebook asks them to flush. */
  stickies?: { restore?: string[]; openError?: string; flushEdit?: StickyEdit };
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

/** The fake's answer to each command of the notebook window. */
export type FakeCommands = {
  [K in keyof NotebookCommands]: (args: ArgsOf<NotebookCommands, K>) => Promise<AnswerOf<NotebookCommands, K>>;
};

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
  const shell = window.__fakeShell;
  const calls: BridgeCall[] = shell.calls;
  const saves: NotebookDocument[] = [];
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
  const emitNow = (event: string, payload?: unknown) => shell.emit(event, payload);
  let settleStartup: ((answer: Partial<UpdateStatus> | null | 'reject') => void) | null = null;
  const startupAnswer = (answer: Partial<UpdateStatus> | null | 'reject'): Promise<UpdateStatus | null> => {
    if (answer === 'reject') return Promise.reject('Updates are busy.');
    if (answer === null) return Promise.resolve(null);
    status = { ...status, ...answer };
    return Promise.resolve({ ...status });
  };
  const withPhase = (phase: UpdateStatus['phase'] | undefined): UpdateStatus => {
    if (phase) status = { ...status, phase };
    return { ...status };
  };
  // The native side rejects with its text, as a string.
  const refuse = (text: string) => Promise.reject(text);
  let settleWait: (kit: string | null, error?: string) => void = () => undefined;
  const stickyOptions = options.stickies ?? {};

  const commands: FakeCommands = {
    vault_load: async () => (stored === null ? null : structuredClone(stored)),
    vault_save: async ({ data }) => {
      if (held) await held.promise;
      if (saveError !== null) return refuse(saveError);
      saves.push(data);
      stored = data;
      return null;
    },
    vault_folder: async () => '/home/user/Documents/Zorth Notes',
    vault_reveal: async () => null,
    vault_choose_location: async () => {
      pendingFolder = options.chosenFolder ?? null;
      return pendingFolder;
    },
    vault_move: async () => {
      const target = pendingFolder;
      pendingFolder = null;
      if (target === null) return refuse('Choose a folder first.');
      if (options.moveError) return refuse(options.moveError);
      return { root: target, files: 1, encrypted: security.enabled };
    },
    vault_security: async () => ({ ...security }),
    vault_encrypt: async ({ password: next, data }) => {
      if (next.length < 12) return refuse('Use a vault password of at least 12 characters.');
      password = next;
      stored = data;
      security = { ...security, enabled: true, locked: false };
      return { ...security };
    },
    vault_unlock: async ({ password: given }) => {
      if (password === null || given !== password) {
        return refuse('The password is incorrect, or this encrypted vault has been modified. Your stored vault is unchanged.');
      }
      security = { ...security, locked: false };
      return structuredClone(stored ?? ({ notes: [], settings: {} } as unknown as NotebookDocument));
    },
    vault_lock: async () => {
      security = { ...security, locked: true };
      return null;
    },
    vault_password: async ({ current, next }) => {
      if (current !== password) return refuse('The current password is incorrect.');
      password = next;
      return null;
    },
    vault_cleanup: async () => ({ ...security }),
    vault_backup: async () => {
      if (!security.enabled) return refuse('Enable vault encryption first.');
      return (options.backupEnvelope ?? { kind: 'quorvale-protected-vault' }) as never;
    },
    vault_archive: async () => options.archive ?? null,
    update_startup: () => {
      const planned = options.updateStartup ?? null;
      if (planned !== 'hold') return startupAnswer(planned);
      return new Promise((resolve, reject) => {
        settleStartup = (answer) => startupAnswer(answer).then(resolve, reject);
      });
    },
    update_status: async () => ({ ...status }),
    update_check: async () => ({ ...status }),
    update_download: async () => withPhase(options.downloadPhase),
    update_queue: async () => ({ ...status }),
    update_install: async () => withPhase(options.installPhase),
    update_ready: async () => null,
    link_start: async () => ({ code: options.linkCode ?? '51S-JMX', expiresAt: Date.now() + 600_000 }),
    link_wait: () =>
      new Promise<string>((resolve, reject) => {
        settleWait = (kit, error) => (kit === null ? reject(error) : resolve(kit));
      }),
    link_reopen: async () => null,
    link_cancel: async () => null,
    sticky_open: async () => {
      if (stickyOptions.openError !== undefined) return refuse(stickyOptions.openError);
      return null;
    },
    sticky_restore: async () => stickyOptions.restore ?? [],
    sticky_send: async () => null,
    sticky_forget: async () => null,
    sticky_flush: async () => {
      if (stickyOptions.flushEdit) emitNow('sticky:edit', stickyOptions.flushEdit);
      return null;
    },
    window_minimize: async () => null,
    window_toggle_maximize: async () => {
      maximized = !maximized;
      return null;
    },
    window_maximized: async () => maximized,
    window_drag: async () => null,
    window_close: async () => null,
    window_close_finish: async () => null,
  };

  shell.serve(commands as unknown as Record<string, FakeAnswer>);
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
