// A fake native side for a sticky-note window, answering its commands over the fake shell
// (fakeShell.ts). Installed before the page's scripts run (page.addInitScript), after the fake
// shell, with the page opened at the sticky window's address. Serialised into the page: it
// must not use anything from outside.

import type { AnswerOf, ArgsOf, StickyCommands } from '../../src/bridge/commands';
import type { StickyNotePayload } from '../../src/bridge/types';
import type { BridgeCall, FakeAnswer } from './fakeShell';

export interface FakeStickyOptions {
  /** Error text of `sticky_ready`, when it fails. */
  readyError?: string;
  /** Error text of every `sticky_edit`, when they fail. */
  editError?: string;
  pinned?: boolean;
}

export interface FakeStickyControl {
  calls: BridgeCall[];
  note(payload: StickyNotePayload): void;
  closeRequest(): void;
  flushRequest(): void;
}

declare global {
  interface Window {
    __sticky: FakeStickyControl;
  }
}

type FakeStickyCommands = {
  [K in keyof StickyCommands]: (args: ArgsOf<StickyCommands, K>) => Promise<AnswerOf<StickyCommands, K>>;
};

export function installFakeSticky(options: FakeStickyOptions): void {
  const shell = window.__fakeShell;
  let pinned = options.pinned ?? true;
  const commands: FakeStickyCommands = {
    sticky_ready: async () => {
      if (options.readyError !== undefined) return Promise.reject(options.readyError);
      return null;
    },
    sticky_edit: async () => {
      if (options.editError !== undefined) return Promise.reject(options.editError);
      return null;
    },
    sticky_reveal: async () => null,
    sticky_close: async () => null,
    sticky_pin: async ({ onTop }) => {
      pinned = onTop;
      return onTop;
    },
    sticky_pinned: async () => pinned,
    sticky_drag: async () => null,
    sticky_flushed: async () => null,
  };
  shell.serve(commands as unknown as Record<string, FakeAnswer>);
  window.__sticky = {
    calls: shell.calls,
    note: (payload) => shell.emit('sticky:note', payload),
    closeRequest: () => shell.emit('sticky:close-request'),
    flushRequest: () => shell.emit('sticky:flush-request'),
  };
}
