// How many bytes each sync answer may take, from the limits of what it carries. An answer
// is read as a stream and given up at its budget, so no server can make the page hold more.
import { MAX_BODY, MAX_EDIT_ID, MAX_FOLDER, MAX_NOTES, MAX_TITLE } from '../model/limits';

/** Room for the members and punctuation of a JSON object around its long texts. */
const FRAME = 1_024;

/** A manifest entry, `{"id": "<36 characters>", "version": <number>}`, with room for layout. */
const MANIFEST_ENTRY = 256;

/**
 * The manifest of a vault one note larger than a notebook can keep: a longer one is
 * refused without being read, and one up to this size is read so that the pass can tell
 * the vault is too large before it downloads anything.
 */
export const MANIFEST_BUDGET = (MAX_NOTES + 1) * MANIFEST_ENTRY + FRAME;

/**
 * The compact JSON of the largest note: every text at its longest, each code unit written
 * as a six-byte escape at worst.
 */
const LARGEST_NOTE_JSON = 6 * (MAX_BODY + MAX_TITLE + MAX_FOLDER + MAX_EDIT_ID) + FRAME;

/** Its sealed form: the 16-byte tag appended, then base64url. */
export const SEALED_NOTE_BYTES = Math.ceil(((LARGEST_NOTE_JSON + 16) * 4) / 3);

/** A note download: its version and the payload of the largest sealed note. */
export const NOTE_BUDGET = SEALED_NOTE_BYTES + FRAME;

/** The list of browsers waiting to join: a few thousand requests of 130 characters. */
export const JOINS_BUDGET = 1 << 20;

/** An answer that carries a version or nothing at all. */
export const SMALL_BUDGET = 16 * 1_024;

/** An error's body is never shown, so it is not read at all. */
export const ERROR_BUDGET = 0;

/** Why a read stopped: the answer was larger than its budget. */
export class AnswerTooLarge extends Error {
  constructor() {
    super('The answer is larger than its budget.');
    this.name = 'AnswerTooLarge';
  }
}

/**
 * The body as text, read piece by piece and cancelled as soon as it passes `budget` bytes
 * (or declares that it will): a huge answer costs no more memory or time than its budget.
 */
export async function readWithin(response: Response, budget: number): Promise<string> {
  const declared = Number(response.headers.get('Content-Length') ?? '');
  const body = response.body;
  if (Number.isFinite(declared) && declared > budget) {
    await body?.cancel().catch(() => undefined);
    throw new AnswerTooLarge();
  }
  if (body === null) return '';
  const reader = body.getReader();
  const pieces: Uint8Array[] = [];
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    length += value.byteLength;
    if (length > budget) {
      await reader.cancel().catch(() => undefined);
      throw new AnswerTooLarge();
    }
    pieces.push(value);
  }
  const whole = new Uint8Array(length);
  let at = 0;
  for (const piece of pieces) {
    whole.set(piece, at);
    at += piece.byteLength;
  }
  return new TextDecoder().decode(whole);
}
