// Reads the stretches of a long note after its first, one after the other: in a worker, so
// that the page lays out and paints the stretches already read while the next are parsed, or
// one stretch a task on the page where no worker can be started.

import type { Root as HastRoot } from 'hast';
import { nextCut } from '../lib/markdownCuts';
import { nextStretch, opensWithBreak, PAGE_STRETCH_LIMIT, readsInStretches, STRETCH_SIZES, stretchDefinitions } from './stretchCuts';
import { readTree, writtenTree } from './readTree';
import { stretchPieces } from './stretchHtml';

/** How long the worker may take over one stretch before the rest of the note is shown as written. */
export const WORKER_BUDGET_MS = 10_000;

/** What the reader is asked: the stretches of `text` from `from` to its end. */
export interface StretchRequest {
  /** Tells the answers to this request from those to an earlier one. */
  generation: number;
  text: string;
  from: number;
  /** Whether stretches are answered as HTML where they can be, rather than as trees. */
  html?: boolean;
}

/** One stretch read, as a worker answers it: its tree, or its HTML where asked and written. */
export type StretchRead = {
  generation: number;
  from: number;
  to: number;
  closed: boolean;
  opensWithBreak: boolean;
} & ({ tree: HastRoot; html?: undefined } | { html: string; more: string[]; tree?: undefined });

/** The text of `request` from `from` to `to`, answered as written. */
function writtenRead(request: StretchRequest, from: number, to: number): StretchRead {
  const tree = writtenTree(request.text.slice(from, to));
  const read = { generation: request.generation, from, to, closed: true, opensWithBreak: false };
  const written = request.html ? stretchPieces(tree, request.text, from) : null;
  return written === null ? { ...read, tree } : { ...read, ...written };
}

/**
 * Reads the request's stretches one a task, handing each to `done`; answers a function that
 * stops it. Tasks are posted to a channel rather than set on timers, which wait 4 ms each
 * once nested. On the page (`limit` given) a stretch longer than the limit is answered as
 * written rather than parsed.
 */
export function readInTurn(request: StretchRequest, done: (read: StretchRead) => void, limit = Infinity): () => void {
  let at = request.from;
  const definitions = stretchDefinitions(request.text);
  const readWith = (source: string) => readTree(source, definitions);
  const channel = new MessageChannel();
  const next = () => {
    if (at < request.text.length) channel.port2.postMessage(null);
    else channel.port1.close();
  };
  channel.port1.onmessage = () => {
    const { text } = request;
    const stretch = nextStretch(text, at, STRETCH_SIZES.rest, readWith, limit);
    if (!stretch) {
      const to = readsInStretches(text) ? nextCut(text, at + STRETCH_SIZES.rest) : text.length;
      done(writtenRead(request, at, to));
      at = to;
      next();
      return;
    }
    at = stretch.to;
    const { tree, closed } = stretch.read;
    const read = { generation: request.generation, from: stretch.from, to: stretch.to, closed, opensWithBreak: opensWithBreak(tree) };
    const written = request.html ? stretchPieces(tree, request.text, stretch.from) : null;
    done(written === null ? { ...read, tree } : { ...read, ...written });
    next();
  };
  next();
  return () => channel.port1.close();
}

export interface StretchReader {
  /** Reads the request's stretches, dropping whatever an earlier request has left to read. */
  read(request: StretchRequest): void;
  /** Stops reading and ends the worker, whose heap holds what it parsed: the next request starts another. */
  rest(): void;
}

/**
 * A reader answering to `done`. The worker starts with the first request; one that cannot start
 * or fails leaves the reading to the page, from the first stretch not yet answered.
 */
export function stretchReader(done: (read: StretchRead) => void, makeWorker?: () => Worker): StretchReader {
  let worker: Worker | null = null;
  let failed = !makeWorker || typeof Worker === 'undefined';
  let current: StretchRequest | null = null;
  let stopOnPage: (() => void) | null = null;

  // A stretch the worker has not answered in time is parsed nowhere: the rest is shown as written.
  let watchdog: ReturnType<typeof setTimeout> | undefined;
  const watch = () => {
    clearTimeout(watchdog);
    watchdog = worker && current ? setTimeout(overBudget, WORKER_BUDGET_MS) : undefined;
  };
  const answered = (read: StretchRead) => {
    if (!current || read.generation !== current.generation) return;
    current = { ...current, from: read.to };
    if (read.to >= current.text.length) current = null;
    watch();
    done(read);
  };
  function overBudget() {
    const request = current;
    worker?.terminate();
    worker = null;
    current = null;
    if (request) done(writtenRead(request, request.from, request.text.length));
  }
  const readOnPage = (request: StretchRequest) => {
    stopOnPage?.();
    stopOnPage = readInTurn(request, answered, PAGE_STRETCH_LIMIT);
  };
  const fail = () => {
    failed = true;
    worker?.terminate();
    worker = null;
    if (current) readOnPage(current);
  };
  const start = (): Worker | null => {
    if (worker || failed) return worker;
    try {
      worker = makeWorker!();
    } catch {
      failed = true;
      return null;
    }
    worker.onmessage = (event: MessageEvent<StretchRead>) => answered(event.data);
    worker.onerror = (event) => {
      event.preventDefault();
      // Still shown whole, only more slowly: said where a developer looks, not to the reader.
      console.error("The read view's worker failed; the page reads the note itself:", event.message);
      fail();
    };
    worker.onmessageerror = () => {
      console.error("The read view's worker answered what the page cannot read; the page reads the note itself.");
      fail();
    };
    return worker;
  };

  return {
    read(request) {
      current = request;
      const reading = start();
      if (reading) reading.postMessage(request);
      else readOnPage(request);
      watch();
    },
    rest() {
      current = null;
      clearTimeout(watchdog);
      stopOnPage?.();
      worker?.terminate();
      worker = null;
    },
  };
}
