// Types of the fake sync peer, for the front end's TypeScript tests.
import type { IncomingMessage, ServerResponse } from 'node:http';

export interface StoredSyncNote {
  version: number;
  payload: { iv: string; ciphertext: string };
}

export function answerSync(
  req: IncomingMessage,
  res: ServerResponse,
  text: string,
  stored: Map<string, StoredSyncNote>,
  token: string | null,
): void;

export function trickle(res: ServerResponse, everyMs: number): void;

export function flood(
  res: ServerResponse,
  options: { status?: number; bytes: number; opening?: string; piece?: string; headers?: Record<string, string> },
): Promise<number>;

export interface LoopbackSyncService {
  origin: string;
  stored: Map<string, StoredSyncNote>;
  /** "METHOD /path" with the vault prefix removed. */
  requests: string[];
  close(): Promise<void>;
}

export function startLoopbackSyncService(options: {
  token: string;
  stored?: Map<string, StoredSyncNote>;
  answer?: (req: IncomingMessage, res: ServerResponse, text: string) => boolean | Promise<boolean>;
}): Promise<LoopbackSyncService>;
