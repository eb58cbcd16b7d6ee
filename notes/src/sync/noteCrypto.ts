// Notes travel to the sync service sealed with the vault key, bound to their id.
import { noteFolderName } from '../model/folders';
import { isValidNote } from '../model/normalise';
import type { Note } from '../model/types';
import { fromBase64Url, toBase64Url, utf8 } from './base64url';

export const NOTE_INVALID = 'A synced note was invalid. Local notes were kept safe.';

/**
 * A payload this vault key does not open: sealed with another key or for another note,
 * tampered with, or with an empty iv or ciphertext. The engine's own words for it ("The
 * operation failed for an operation-specific reason") say nothing to a user, so the pass
 * says which note it was.
 */
export class SealRefused extends Error {
  constructor(cause?: unknown) {
    super('This vault key does not open the payload.', { cause });
    this.name = 'SealRefused';
  }
}

const IV_BYTES = 12;
const TAG_BYTES = 16;

export interface SyncPayload {
  iv: string;
  ciphertext: string;
}

/** The vault key text as a non-extractable AES-GCM key; a pass imports it once. */
export function importVaultKey(key: string): Promise<CryptoKey> {
  return crypto.subtle.importKey('raw', fromBase64Url(key) as Uint8Array<ArrayBuffer>, 'AES-GCM', false, ['encrypt', 'decrypt']);
}

const vaultKey = (key: string | CryptoKey) => (typeof key === 'string' ? importVaultKey(key) : Promise.resolve(key));

export async function encryptNote(note: Note, key: string | CryptoKey): Promise<SyncPayload> {
  const iv = crypto.getRandomValues(new Uint8Array(12));
  const sealed = await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData: utf8(note.id) },
    await vaultKey(key),
    utf8(JSON.stringify(note)),
  );
  return { iv: toBase64Url(iv), ciphertext: toBase64Url(new Uint8Array(sealed)) };
}

export async function decryptNote(id: string, payload: SyncPayload, key: string | CryptoKey): Promise<Note> {
  const iv = fromBase64Url(payload.iv) as Uint8Array<ArrayBuffer>;
  const sealed = fromBase64Url(payload.ciphertext) as Uint8Array<ArrayBuffer>;
  if (iv.length !== IV_BYTES || sealed.length < TAG_BYTES) throw new SealRefused();
  const opening = await vaultKey(key);
  const plain = await crypto.subtle
    .decrypt({ name: 'AES-GCM', iv, additionalData: utf8(id) }, opening, sealed)
    .catch((failure: unknown) => {
      throw new SealRefused(failure);
    });
  let note: unknown;
  try {
    note = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(plain));
  } catch {
    throw new Error(NOTE_INVALID);
  }
  if (!isValidNote(note) || note.id !== id) throw new Error(NOTE_INVALID);
  return { ...note, folder: noteFolderName(note.folder) };
}
