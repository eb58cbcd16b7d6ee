// Sends to one sticky window go out one at a time. Two sends in flight at once could be
// delivered in either order, and a sticky window shown an older body would send it back over
// newer text. While one is in flight only the newest request is kept, and its payload is built
// when it goes out, so it carries the latest note and ack.

import type { StickyNotePayload } from '../bridge/types';

/** Builds the payload at the moment it is sent; null when there is nothing to send any more. */
export type ComposePayload = () => StickyNotePayload | null;

export interface PayloadSender {
  request(id: string, compose: ComposePayload): void;
  /** Drops a waiting request; a send in flight still settles. */
  drop(id: string): void;
}

export function createPayloadSender(send: (id: string, payload: StickyNotePayload) => Promise<unknown>): PayloadSender {
  const inFlight = new Set<string>();
  const waiting = new Map<string, ComposePayload>();

  const settle = (id: string) => {
    inFlight.delete(id);
    const next = waiting.get(id);
    if (!next) return;
    waiting.delete(id);
    start(id, next);
  };

  function start(id: string, compose: ComposePayload) {
    const payload = compose();
    if (!payload) return;
    inFlight.add(id);
    let sent: Promise<unknown>;
    try {
      sent = send(id, payload);
    } catch (error) {
      sent = Promise.reject(error);
    }
    // A failed send is not retried: the next change sends the whole note again.
    sent.then(
      () => settle(id),
      () => settle(id),
    );
  }

  return {
    request(id, compose) {
      if (inFlight.has(id)) waiting.set(id, compose);
      else start(id, compose);
    },
    drop(id) {
      waiting.delete(id);
    },
  };
}
