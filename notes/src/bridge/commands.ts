// What each page command takes and answers, and what each event carries, per window. The
// names are those of commands.json, the contract the native command table and the events the
// program sends are checked against; the compiler keeps the command maps below to exactly its
// commands and argument names, and client.test.ts the events the page listens to.

import type { NotebookDocument } from '../model/types';
import type pageCommands from './commands.json';
import type {
  ArchiveEntry,
  DownloadOutcome,
  LinkStartResult,
  NotebookMoveResult,
  ProtectedVaultEnvelope,
  SecurityStatus,
  StickyEdit,
  StickyNotePayload,
  StoredNotebook,
  UpdateStatus,
} from './types';

/** A command's arguments (the object the shell sends) and its answer. */
interface Command<Args extends object, Answer> {
  args: Args;
  answer: Answer;
}
export type NoArgs = Record<string, never>;

export interface NotebookCommands {
  vault_load: Command<NoArgs, StoredNotebook | null>;
  vault_save: Command<{ data: NotebookDocument }, null>;
  vault_folder: Command<NoArgs, string>;
  vault_reveal: Command<NoArgs, null>;
  vault_security: Command<NoArgs, SecurityStatus>;
  vault_encrypt: Command<{ password: string; data: NotebookDocument }, SecurityStatus>;
  vault_unlock: Command<{ password: string }, NotebookDocument>;
  vault_lock: Command<NoArgs, null>;
  vault_password: Command<{ current: string; next: string }, null>;
  vault_cleanup: Command<NoArgs, SecurityStatus>;
  vault_backup: Command<NoArgs, ProtectedVaultEnvelope>;
  vault_archive: Command<NoArgs, ArchiveEntry[] | null>;
  vault_choose_location: Command<NoArgs, string | null>;
  vault_move: Command<{ data: NotebookDocument | null }, NotebookMoveResult>;
  update_startup: Command<NoArgs, UpdateStatus | null>;
  update_status: Command<NoArgs, UpdateStatus>;
  update_check: Command<NoArgs, UpdateStatus>;
  update_download: Command<NoArgs, UpdateStatus>;
  update_queue: Command<NoArgs, UpdateStatus>;
  update_install: Command<{ data: NotebookDocument | null }, UpdateStatus>;
  update_ready: Command<NoArgs, null>;
  link_start: Command<NoArgs, LinkStartResult>;
  link_wait: Command<NoArgs, string>;
  link_reopen: Command<NoArgs, null>;
  link_cancel: Command<NoArgs, null>;
  sticky_open: Command<{ id: string }, null>;
  sticky_restore: Command<NoArgs, string[]>;
  sticky_send: Command<{ id: string; note: StickyNotePayload }, null>;
  sticky_forget: Command<{ id: string }, null>;
  sticky_flush: Command<NoArgs, null>;
  window_minimize: Command<NoArgs, null>;
  window_toggle_maximize: Command<NoArgs, null>;
  window_maximized: Command<NoArgs, boolean>;
  window_drag: Command<NoArgs, null>;
  window_close: Command<NoArgs, null>;
  window_close_finish: Command<{ saved: boolean }, null>;
}

export interface StickyCommands {
  sticky_ready: Command<NoArgs, null>;
  sticky_edit: Command<{ body: string; seq: number }, null>;
  sticky_reveal: Command<NoArgs, null>;
  sticky_close: Command<NoArgs, null>;
  sticky_pin: Command<{ onTop: boolean }, boolean>;
  sticky_pinned: Command<NoArgs, boolean>;
  sticky_drag: Command<NoArgs, null>;
  sticky_flushed: Command<NoArgs, null>;
}

/** The events the native side sends the notebook window, with their payloads. */
export interface NotebookEvents {
  'vault:locked': unknown;
  /** What a save set aside, as `{ notices: string[] }`. */
  'vault:notice': unknown;
  'vault:lock-request': unknown;
  'download:done': DownloadOutcome;
  'window:maximized': boolean;
  'window:close-request': unknown;
  'sticky:request': string;
  'sticky:edit': StickyEdit;
  'sticky:reveal': string;
  'updates:changed': UpdateStatus;
}

export interface StickyEvents {
  'sticky:note': StickyNotePayload;
  'sticky:close-request': unknown;
  'sticky:flush-request': unknown;
}

export type ArgsOf<M, K extends keyof M> = M[K] extends Command<infer Args, unknown> ? Args : never;

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Holds<T extends true> = T;
type ArgNames<M, K extends keyof M> = ArgsOf<M, K> extends NoArgs ? never : keyof ArgsOf<M, K>;
/** True while the map names exactly the listed commands, each with exactly its listed arguments. */
type Agrees<M, Listed> =
  Same<keyof M, keyof Listed> extends true
    ? false extends { [K in keyof M & keyof Listed]: Same<ArgNames<M, K>, keyof Listed[K]> }[keyof M & keyof Listed]
      ? false
      : true
    : false;
/** Compiles only while each map agrees with its window's commands in commands.json. */
export type CommandListsAgree = [
  Holds<Agrees<NotebookCommands, (typeof pageCommands)['notebook']['commands']>>,
  Holds<Agrees<StickyCommands, (typeof pageCommands)['sticky']['commands']>>,
];
export type AnswerOf<M, K extends keyof M> = M[K] extends Command<object, infer Answer> ? Answer : never;
/** A call's arguments after its name: none, or the one arguments object. */
export type ArgList<M, K extends keyof M> = ArgsOf<M, K> extends NoArgs ? [] : [ArgsOf<M, K>];
