// The read view's diagrams, drawn one at a time, the nearest the screen first, each in a task
// of its own so that the page answers between two. Drawing lays the page out again, and a note
// of thousands of small diagrams drawn all at once held the page for minutes: a diagram far
// from the screen waits until the reader comes near it.

import { createContext } from 'react';

/** How far from the screen a diagram is drawn: a screen above and below it. */
const NEAR_MARGIN = '100% 0px';
/**
 * How long to wait for the first report of what is near the screen: a window that draws no
 * frames (hidden) never reports, and its diagrams are then drawn in the note's order.
 */
const FRAMELESS_MS = 300;

export interface DiagramQueue {
  /** Calls `draw` once `element` is near the screen and the drawings before it are done; answers a function that drops it. */
  add(element: Element, draw: () => Promise<void>): () => void;
  /** Drops every waiting drawing. */
  close(): void;
}

export function diagramQueue(): DiagramQueue {
  // In the order added, which is the note's order.
  const waiting = new Map<Element, () => Promise<void>>();
  const near = new Set<Element>();
  let observer: IntersectionObserver | null = null;
  let reported = false;
  let frameless = false;
  let fallback: ReturnType<typeof setTimeout> | undefined;
  let busy = false;
  const channel = new MessageChannel();

  const distance = (element: Element) => {
    const box = element.getBoundingClientRect();
    if (box.bottom < 0) return -box.bottom;
    return Math.max(0, box.top - window.innerHeight);
  };

  const pick = (): Element | undefined => {
    if (frameless && !reported) return waiting.keys().next().value;
    let best: Element | undefined;
    let bestDistance = Infinity;
    for (const element of near) {
      if (!waiting.has(element)) continue;
      const away = distance(element);
      if (away < bestDistance) [best, bestDistance] = [element, away];
    }
    return best;
  };

  const pump = () => {
    if (busy) return;
    const element = pick();
    if (!element) return;
    const draw = waiting.get(element)!;
    waiting.delete(element);
    near.delete(element);
    observer?.unobserve(element);
    busy = true;
    void draw()
      .catch(() => {})
      .finally(() => {
        busy = false;
        // The next drawing in a task of its own, after what the page has waiting.
        channel.port2.postMessage(null);
      });
  };
  channel.port1.onmessage = pump;

  const start = () => {
    observer = new IntersectionObserver(
      (entries) => {
        reported = true;
        for (const entry of entries) {
          if (entry.isIntersecting) near.add(entry.target);
          else near.delete(entry.target);
        }
        pump();
      },
      { rootMargin: NEAR_MARGIN },
    );
    fallback = setTimeout(() => {
      frameless = true;
      pump();
    }, FRAMELESS_MS);
    return observer;
  };

  return {
    add(element, draw) {
      (observer ?? start()).observe(element);
      waiting.set(element, draw);
      if (frameless && !reported) channel.port2.postMessage(null);
      return () => {
        waiting.delete(element);
        near.delete(element);
        observer?.unobserve(element);
      };
    },
    close() {
      clearTimeout(fallback);
      observer?.disconnect();
      observer = null;
      reported = false;
      frameless = false;
      waiting.clear();
      near.clear();
    },
  };
}

/** The queue of the read view around a diagram; without one, a diagram is drawn at once. */
export const DiagramQueueContext = createContext<DiagramQueue | null>(null);
