// The page's API: the typed objects over the native shell's command call and events, one per
// kind of window. Start here to see what the page can ask of the program.
//
//   commands.json  per window, the commands it may call with their arguments, and the events
//                  it receives; the native command table and the events the program sends
//                  are checked against it (tests/main/page_commands_test.cpp)
//   commands.ts    what each command takes and answers, what each event carries
//   types.ts       the payload types and the two bridge objects' shapes
//   shell.ts       window.__VELLUMRY__, the only part the native side injects
//   this file      the bridge objects built from those, and which one this window has
//
// The page reaches these objects only through notebookBridge() and stickyBridge() (the
// workspace through the store, notes/src/store/); a lint rule keeps everything else off the
// window globals. A failed command rejects with Error(the native side's text), byte for byte.

import type { AnswerOf, ArgList, NotebookCommands, NotebookEvents, StickyCommands, StickyEvents } from './commands';
import { channelOver, releasePageMemory, shellCore, type Channel } from './shell';
import type {
  DeviceLinkBridge,
  QuorvaleBridge,
  StickiesBridge,
  Unsubscribe,
  UpdatesBridge,
  VellumryStickyBridge,
  WindowControls,
} from './types';
import type { StoredNotebook } from './types';

function commandsOf<M>(channel: Channel) {
  return <K extends keyof M & string>(name: K, ...args: ArgList<M, K>): Promise<AnswerOf<M, K>> =>
    channel.invoke(name, args[0]) as Promise<AnswerOf<M, K>>;
}

function eventsOf<E>(channel: Channel) {
  return <K extends keyof E & string>(event: K, callback: (payload: E[K]) => void): Unsubscribe =>
    channel.listen(event, callback as (payload: unknown) => void);
}

/** `window.quorvale`'s object: frozen, as are its groups. */
export function createNotebookBridge(channel: Channel): QuorvaleBridge {
  const call = commandsOf<NotebookCommands>(channel);
  const on = eventsOf<NotebookEvents>(channel);
  const freeze = Object.freeze;
  return freeze({
    // The answer is the whole notebook.
    load: () => channel.invokeLarge('vault_load', null) as Promise<StoredNotebook | null>,
    // The document is sent as the text it is, never as values to be written out again.
    save: (text) => channel.invokeLarge('vault_save', 'data', text) as Promise<null>,
    releaseMemory: releasePageMemory,
    folder: () => call('vault_folder'),
    revealFolder: () => call('vault_reveal'),
    nativeTitleBar: true,
    chooseLocation: () => call('vault_choose_location'),
    moveNotebook: (data) => call('vault_move', { data }),
    security: () => call('vault_security'),
    enableEncryption: (password, data) => call('vault_encrypt', { password, data }),
    unlock: (password) => call('vault_unlock', { password }),
    lock: () => call('vault_lock'),
    changePassword: (current, next) => call('vault_password', { current, next }),
    cleanup: () => call('vault_cleanup'),
    encryptedBackup: () => call('vault_backup'),
    migrationArchive: () => call('vault_archive'),
    onLocked: (callback) => on('vault:locked', () => callback()),
    onNotice: (callback) => on('vault:notice', callback),
    onDownload: (callback) => on('download:done', callback),
    onLockRequest: (callback) => on('vault:lock-request', () => callback()),
    windowControls: freeze<WindowControls>({
      minimize: () => call('window_minimize'),
      toggleMaximize: () => call('window_toggle_maximize'),
      close: () => call('window_close'),
      maximized: () => call('window_maximized'),
      onMaximized: (callback) => on('window:maximized', callback),
      onCloseRequest: (callback) => on('window:close-request', () => callback()),
      finishClose: (saved) => call('window_close_finish', { saved: saved === true }),
    }),
    deviceLink: freeze<DeviceLinkBridge>({
      start: () => call('link_start'),
      wait: () => call('link_wait'),
      reopen: () => call('link_reopen'),
      cancel: () => call('link_cancel'),
    }),
    stickies: freeze<StickiesBridge>({
      open: (id) => call('sticky_open', { id }),
      restore: () => call('sticky_restore'),
      send: (id, note) => call('sticky_send', { id, note }),
      forget: (id) => call('sticky_forget', { id }),
      flush: () => call('sticky_flush'),
      onRequest: (callback) => on('sticky:request', callback),
      onEdit: (callback) => on('sticky:edit', callback),
      onReveal: (callback) => on('sticky:reveal', callback),
    }),
    updates: freeze<UpdatesBridge>({
      startup: () => call('update_startup'),
      status: () => call('update_status'),
      check: () => call('update_check'),
      download: () => call('update_download'),
      queue: () => call('update_queue'),
      install: (data) => call('update_install', { data }),
      ready: () => call('update_ready'),
      onChanged: (callback) => on('updates:changed', callback),
    }),
  } satisfies QuorvaleBridge);
}

/** `window.vellumrySticky`'s object: frozen. */
export function createStickyBridge(channel: Channel): VellumryStickyBridge {
  const call = commandsOf<StickyCommands>(channel);
  const on = eventsOf<StickyEvents>(channel);
  return Object.freeze({
    ready: () => call('sticky_ready'),
    edit: (body, seq) => call('sticky_edit', { body, seq }),
    reveal: () => call('sticky_reveal'),
    close: () => call('sticky_close'),
    pin: (onTop) => call('sticky_pin', { onTop }),
    pinned: () => call('sticky_pinned'),
    onNote: (callback) => on('sticky:note', callback),
    // The window manager asked to close the window: the page flushes, then closes.
    onCloseRequest: (callback) => on('sticky:close-request', () => callback()),
    // The notebook is about to save for a close, reload, lock or update: the page sends its
    // last edit, then answers.
    onFlushRequest: (callback) => on('sticky:flush-request', () => callback()),
    flushed: () => call('sticky_flushed'),
  } satisfies VellumryStickyBridge);
}

export type PageWindow = 'notebook' | 'sticky';

/** Sticky-note windows open the page as index.html?window=sticky; every other address is the
 *  notebook window. */
export function windowOfAddress(search: string): PageWindow {
  return new URLSearchParams(search).get('window') === 'sticky' ? 'sticky' : 'notebook';
}

/** The frameless window moves on a left press on its title strip, outside the strip's buttons. */
interface TitleStrip {
  strip: string;
  exempt: string;
  /** The command a press asks for. */
  command(press: MouseEvent): Promise<unknown>;
}

export function titleStripOf(kind: PageWindow, channel: Channel): TitleStrip {
  if (kind === 'sticky') {
    const call = commandsOf<StickyCommands>(channel);
    return { strip: '.sticky-titlebar', exempt: 'button', command: () => call('sticky_drag') };
  }
  const call = commandsOf<NotebookCommands>(channel);
  return {
    strip: '.window-titlebar',
    exempt: 'button, .window-controls',
    // A double press on the strip maximizes or restores, as a native title bar does.
    command: (press) => (press.detail === 2 ? call('window_toggle_maximize') : call('window_drag')),
  };
}

interface PageBridges {
  kind: PageWindow;
  channel: Channel | null;
  notebook: QuorvaleBridge | null;
  sticky: VellumryStickyBridge | null;
}

function connect(): PageBridges {
  const core = shellCore();
  const kind: PageWindow = typeof location === 'undefined' ? 'notebook' : windowOfAddress(location.search);
  const channel = core && channelOver(core);
  return {
    kind,
    channel,
    notebook: channel && kind === 'notebook' ? createNotebookBridge(channel) : null,
    sticky: channel && kind === 'sticky' ? createStickyBridge(channel) : null,
  };
}

const page = connect();

/** The notebook window's bridge; null in a sticky-note window and outside the program. */
export function notebookBridge(): QuorvaleBridge | null {
  return page.notebook;
}

/** A sticky-note window's bridge; null everywhere else. */
export function stickyBridge(): VellumryStickyBridge | null {
  return page.sticky;
}

/**
 * Once per page, before it renders: the window's bridge object goes on the window as
 * `window.quorvale` or `window.vellumrySticky` (frozen, fixed), where the end-to-end tests
 * and benchmarks reach it through WebDriver; and the title strip starts moving the window.
 */
export function attachToWindow(): void {
  const { channel } = page;
  if (!channel) return;
  const [name, value] = page.notebook ? ['quorvale', page.notebook] : ['vellumrySticky', page.sticky];
  if (!Object.prototype.hasOwnProperty.call(window, name)) {
    Object.defineProperty(window, name, { value, writable: false, configurable: false, enumerable: true });
  }
  const strip = titleStripOf(page.kind, channel);
  window.addEventListener(
    'mousedown',
    (event) => {
      if (!(event.target instanceof Element) || !event.target.closest(strip.strip)) return;
      // The strip is the window's frame: a press on it, its buttons included, leaves the focus
      // and the caret where the typing goes. A button that took the focus swallowed a space or
      // an Enter typed just before the press and not yet handled.
      event.preventDefault();
      if (event.button !== 0 || event.target.closest(strip.exempt)) return;
      strip.command(event).catch(() => undefined);
    },
    true,
  );
}
