// The shell's plumbing, `window.__VELLUMRY__`, as a fake: installed into the page before its
// scripts run (page.addInitScript), ahead of the window's fake native side (fakeBridge.ts,
// fakeSticky.ts), which hands it its commands through `window.__fakeShell.serve`. Serialised
// into the page: it must not use anything from outside its own body.

/** A command the page called, with its arguments' values in the order it sent them. */
export interface BridgeCall {
  name: string;
  args: unknown[];
}

/** A command's fake answer; a rejection carries the native side's text. */
export type FakeAnswer = (args: object) => Promise<unknown>;

export interface FakeShell {
  /** Every command call so far, answered or not. */
  calls: BridgeCall[];
  /** Answers these commands; any other is not found. */
  serve(commands: Record<string, FakeAnswer>): void;
  /** Delivers an event to the page's listeners of it. */
  emit(event: string, payload?: unknown): void;
}

declare global {
  interface Window {
    __fakeShell: FakeShell;
  }
}

export function installFakeShell(): void {
  const calls: BridgeCall[] = [];
  const listeners = new Map<string, Map<number, (message: { event: string; id: number; payload: unknown }) => void>>();
  let nextListener = 1;
  let commands: Record<string, FakeAnswer> = {};
  const invoke = (cmd: string, args?: object): Promise<unknown> => {
    const given = args ?? {};
    calls.push({ name: cmd, args: Object.values(given) });
    if (!Object.prototype.hasOwnProperty.call(commands, cmd)) return Promise.reject(`Command ${cmd} not found`);
    return commands[cmd](given);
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
  window.__fakeShell = {
    calls,
    serve(served) {
      commands = served;
    },
    emit(event, payload) {
      for (const [id, handler] of listeners.get(event) ?? []) handler({ event, id, payload });
    },
  };
}
