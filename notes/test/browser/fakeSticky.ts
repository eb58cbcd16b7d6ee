// A fake `window.vellumrySticky` for the sticky-note page, installed before its scripts run
// (page.addInitScript). Serialised into the page: it must not use anything from outside.

import type { StickyNotePayload, VellumryStickyBridge } from '../../src/bridge/types';
import type { BridgeCall } from './fakeBridge';

export interface FakeStickyOptions {
  /** Error text of `ready`, when it fails. */
  readyError?: string;
  /** Error text of every `edit`, when they fail. */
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

export function installFakeSticky(options: FakeStickyOptions): void {
  const calls: BridgeCall[] = [];
  const noteListeners = new Set<(payload: StickyNotePayload) => void>();
  const closeListeners = new Set<() => void>();
  let pinned = options.pinned ?? true;
  const answer = async <T,>(name: string, value: T, ...args: unknown[]): Promise<T> => {
    calls.push({ name, args });
    return value;
  };
  const bridge: VellumryStickyBridge = {
    ready: async () => {
      calls.push({ name: 'ready', args: [] });
      if (options.readyError !== undefined) throw new Error(options.readyError);
      return null;
    },
    edit: async (body, seq) => {
      calls.push({ name: 'edit', args: [body, seq] });
      if (options.editError !== undefined) throw new Error(options.editError);
      return null;
    },
    reveal: () => answer('reveal', null),
    close: () => answer('close', null),
    pin: async (onTop) => {
      pinned = onTop;
      return answer('pin', onTop, onTop);
    },
    pinned: () => answer('pinned', pinned),
    onNote: (callback) => {
      noteListeners.add(callback);
      return () => noteListeners.delete(callback);
    },
    onCloseRequest: (callback) => {
      closeListeners.add(callback);
      return () => closeListeners.delete(callback);
    },
  };
  Object.defineProperty(window, 'vellumrySticky', { value: Object.freeze(bridge), configurable: false, writable: false });
  window.__sticky = {
    calls,
    note: (payload) => noteListeners.forEach((callback) => callback(payload)),
    closeRequest: () => closeListeners.forEach((callback) => callback()),
  };
}
