// The native shell's page plumbing, which the shell injects into every page before its
// scripts run as `window.__VELLUMRY__`: a command call and an event subscription. Everything
// the page knows about commands is typed on top of these (client.ts).

import type { JsonText, Unsubscribe } from './types';

/** One event as the shell delivers it. */
export interface ShellEventMessage {
  event: string;
  id: number;
  payload: unknown;
}

/** The JSON text itself, for a way that carries only text. */
export function jsonTextString(text: JsonText): string {
  if (typeof text === 'string') return text;
  const decoder = new TextDecoder();
  return text.map((piece) => decoder.decode(piece, { stream: true })).join('') + decoder.decode();
}

/** `window.__VELLUMRY__`. Calls reject with the native side's text (a string). */
export interface ShellCore {
  invoke(cmd: string, args?: object): Promise<unknown>;
  /** The same call with one argument already written as JSON text. */
  invokeJson(cmd: string, name: string, text: string): Promise<unknown>;
  /** The notebook window's way for a call of megabytes (its argument, or with `name` null its
   *  answer): handed to the program as a memory file, faster than the message channel, and
   *  sent as a message where it cannot. */
  invokeLarge?(cmd: string, name: string | null, text?: JsonText): Promise<unknown>;
  event: {
    listen(event: string, handler: (message: ShellEventMessage) => void): Promise<() => Promise<void>>;
  };
}

/** The shell's plumbing in this page, or null where the page runs outside the program. */
export function shellCore(): ShellCore | null {
  const found = (globalThis as { __VELLUMRY__?: ShellCore }).__VELLUMRY__;
  return found ?? null;
}

/**
 * Asks the web process for a full collection, through the function the program's module for
 * its web processes gives each page (`window.__VELLUMRY_RELEASE_MEMORY__`). The script engine
 * collects only as the page allocates, so what a large load or save left behind stays resident
 * in a page at rest until this. Does nothing where the page runs without the module.
 */
export function releasePageMemory(): void {
  const release = (globalThis as { __VELLUMRY_RELEASE_MEMORY__?: unknown }).__VELLUMRY_RELEASE_MEMORY__;
  if (typeof release === 'function') release();
}

/** A failed call's value as the Error the page sees, its message the native text. */
export function callError(value: unknown): Error {
  if (typeof value === 'string') return new Error(value);
  if (value && typeof value === 'object' && 'message' in value && value.message !== undefined) {
    return new Error(String(value.message));
  }
  return new Error(String(value));
}

/** Calls commands and subscribes to events over the shell, failures as Error(native text). */
export interface Channel {
  invoke(cmd: string, args?: object): Promise<unknown>;
  invokeJson(cmd: string, name: string, text: string): Promise<unknown>;
  /** invokeJson for a whole notebook's text, or with `name` null a call whose answer is one:
   *  the shell's large way where it offers it. */
  invokeLarge(cmd: string, name: string | null, text?: JsonText): Promise<unknown>;
  listen(event: string, callback: (payload: unknown) => void): Unsubscribe;
}

export function channelOver(core: ShellCore): Channel {
  return {
    invoke: (cmd, args) =>
      core.invoke(cmd, args).catch((value: unknown) => {
        throw callError(value);
      }),
    invokeJson: (cmd, name, text) =>
      core.invokeJson(cmd, name, text).catch((value: unknown) => {
        throw callError(value);
      }),
    invokeLarge: (cmd, name, text) =>
      (core.invokeLarge
        ? core.invokeLarge(cmd, name, text)
        : name === null
          ? core.invoke(cmd)
          : core.invokeJson(cmd, name, jsonTextString(text ?? 'null'))
      ).catch((value: unknown) => {
        throw callError(value);
      }),
    // The unsubscribe works before the subscription is in place, and then ends it as soon
    // as it is.
    listen(event, callback) {
      let stopped = false;
      let remove: (() => Promise<void>) | null = null;
      core.event
        .listen(event, (message) => callback(message.payload))
        .then(
          (unlisten) => {
            if (stopped) void unlisten();
            else remove = unlisten;
          },
          () => undefined,
        );
      return () => {
        stopped = true;
        if (remove) {
          const unlisten = remove;
          remove = null;
          void unlisten();
        }
      };
    },
  };
}
