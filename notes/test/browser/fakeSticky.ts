// A fake native side for a sticky-note window: the shell's `window.__VELLUMRY__`, answering
// the sticky window's commands. Installed before the page's scripts run (page.addInitScript),
// with the page opened at the sticky window's address. Serialised into the page: it must
// not use anything from outside.

import type { AnswerOf, ArgsOf, StickyCommands } from '../../src/bridge/commands';
import type { StickyNotePayload } from '../../src/bridge/types';
import type { BridgeCall } from './fakeBridge';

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
  const calls: BridgeCall[] = [];
  const listeners = new Map<string, Map<number, (message: { event: string; id: number; payload: unknown }) => void>>();
  let nextListener = 1;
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
  };
  const invoke = (cmd: string, args?: object): Promise<unknown> => {
    const given = args ?? {};
    calls.push({ name: cmd, args: Object.values(given) });
    if (!Object.prototype.hasOwnProperty.call(commands, cmd)) return Promise.reject(`Command ${cmd} not found`);
    return (commands[cmd as keyof FakeStickyCommands] as (value: object) => Promise<unknown>)(given);
  };
  const emit = (event: string, payload?: unknown) => {
    for (const [id, handler] of listeners.get(event) ?? []) handler({ event, id, payload });
  };
  Object.defineProperty(window, '__VELLUMRY__', {
    value: Object.freeze({
      invoke,
      invokeJson: (cmd: string, name: string, text: string) => invoke(cmd, { [name]: JSON.parse(text) }),
      event: Object.freeze({
        listen: async (event: string, handler: (message: { event: string; id: number; payload: unknown }) => void) => {
          const id = nextListener++;
          let set = listeners.get(event);
          if (!set) listeners.set(event, (set = new Map()));
          set.set(id, handler);
          return async () => {
            set.delete(id);
          };
        },
      }),
    }),
    configurable: false,
    writable: false,
  });
  window.__sticky = {
    calls,
    note: (payload) => emit('sticky:note', payload),
    closeRequest: () => emit('sticky:close-request'),
  };
}
