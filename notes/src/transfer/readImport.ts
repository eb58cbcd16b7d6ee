// Readers of picked files and ZIP archives into import candidates. Only Markdown that will
// be imported is read into memory, within one budget of unpacked bytes.

import { Inflate, inflateSync } from 'fflate';
import { cutUnits } from '../lib/cutUnits';
import { crc32 } from './crc32';
import { isReadableMarkdown } from './importPaths';
import { centralRecords, entryDataStart, layoutFault, type CentralRecord } from './zipDirectory';

/**
 * Why a reader left a file unread that would otherwise have been read: the budget of
 * unpacked bytes for one import was spent, a later entry of the archive has the same name,
 * or the entry is a symbolic link (whose data is the path it points to, not a note).
 */
export type ReadSkip = 'budget' | 'sameName' | 'link';

export interface ImportFile {
  path: string;
  size: number;
  text: string | null;
  skip?: ReadSkip;
}

export const MAX_IMPORT_FILE = 500_000;
export const MAX_ZIP_BYTES = 314_572_800;
export const MARKDOWN_BUDGET = 209_715_200;

export const ZIP_TOO_LARGE = 'This ZIP is larger than 300 MB. Import the vault folder instead, or split the archive.';
export const ZIP_UNREADABLE = 'This ZIP could not be opened. It may be damaged, encrypted, or use an unsupported compression method.';

const STORED = 0;
const DEFLATED = 8;
// Compressed bytes inflated at a time: deflate expands at most 1,032-fold, so one step
// never holds much more than 16 MB however the entry lies about its size.
const INFLATE_STEP = 16_384;

/** The most compressed bytes any deflate encoder needs for `size` bytes (stored blocks included). */
export function deflateBound(size: number): number {
  return size + Math.ceil(size / 8) + 1024;
}

/** A picked file: its name and, in a folder pick, its path inside the folder. */
export interface PickedFile {
  name: string;
  size: number;
  webkitRelativePath?: string;
  text(): Promise<string>;
}

/** Files are read in picker order until the budget of Markdown bytes is spent. */
export async function readImportFiles(files: Iterable<PickedFile>, budget = MARKDOWN_BUDGET): Promise<ImportFile[]> {
  const read: ImportFile[] = [];
  let left = budget;
  for (const file of files) {
    const path = file.webkitRelativePath || file.name;
    if (isReadableMarkdown(path) && file.size <= MAX_IMPORT_FILE && file.size <= left) {
      left -= file.size;
      read.push({ path, size: file.size, text: await file.text() });
    } else {
      const overBudget = isReadableMarkdown(path) && file.size <= MAX_IMPORT_FILE;
      read.push({ path, size: file.size, text: null, ...(overBudget ? { skip: 'budget' as const } : {}) });
    }
  }
  return read;
}

// Names from an archive are shown in a one-line notice: no control characters, and short.
const SHOWN_NAME = 80;

function shownName(name: string): string {
  // eslint-disable-next-line no-control-regex
  const plain = name.replace(/[\u0000-\u001f\u007f-\u009f]/g, ' ');
  return `“${plain.length > SHOWN_NAME ? `${cutUnits(plain, SHOWN_NAME - 1)}…` : plain}”`;
}

/** A refusal of the whole archive, with the sentence that says which entry and why, when known. */
class ZipRefused extends Error {
  constructor(readonly detail = '') {
    super(detail);
  }
}

const damaged = (name: string) => new ZipRefused(`The entry ${shownName(name)} is damaged.`);

interface WantedEntry {
  name: string;
  record: CentralRecord;
}

/** Inflates into exactly `expected` bytes, stopping as soon as the data would pass them. */
function inflateExactly(packed: Uint8Array, expected: number, name: string): Uint8Array {
  // Data that fits in one step is inflated in one call, into a buffer one byte longer than
  // declared, so that more data is seen and dropped, not kept: a stream as short as one step
  // does as much work either way, and a streaming inflater costs far more than a small note.
  if (packed.length <= INFLATE_STEP) {
    let whole: Uint8Array;
    try {
      whole = inflateSync(packed, { out: new Uint8Array(expected + 1) });
    } catch {
      throw damaged(name);
    }
    if (whole.length !== expected) throw damaged(name);
    return whole;
  }
  const out = new Uint8Array(expected);
  let filled = 0;
  const inflater = new Inflate((chunk) => {
    if (filled + chunk.length > expected) throw damaged(name);
    out.set(chunk, filled);
    filled += chunk.length;
  });
  try {
    for (let at = 0; at < packed.length || at === 0; at += INFLATE_STEP) {
      inflater.push(packed.subarray(at, at + INFLATE_STEP), at + INFLATE_STEP >= packed.length);
    }
  } catch (error) {
    // The inflater's own failures mean data that is not deflate: this entry is damaged.
    throw error instanceof ZipRefused ? error : damaged(name);
  }
  if (filled !== expected) throw damaged(name);
  return out;
}

/** An entry's bytes, only when they are exactly what the entry declares: size and CRC-32. */
function unpackEntry(data: Uint8Array, entry: WantedEntry): Uint8Array {
  const { record } = entry;
  const start = entryDataStart(data, record.local);
  if (start < 0 || start + record.packed > data.length) throw damaged(entry.name);
  const packed = data.subarray(start, start + record.packed);
  let bytes: Uint8Array;
  if (record.compression === STORED) bytes = packed;
  else if (record.compression === DEFLATED) bytes = inflateExactly(packed, record.size, entry.name);
  else throw new ZipRefused(`The entry ${shownName(entry.name)} uses a compression method that cannot be read.`);
  if (bytes.length !== record.size || crc32(bytes) !== record.crc) throw damaged(entry.name);
  return bytes;
}

/** The entries to unpack and those left unread, in archive order, within the budget. */
function chooseEntries(records: readonly CentralRecord[], budget: number) {
  const lastOfName = new Map(records.map((record, index) => [record.name, index]));
  const skipped: ImportFile[] = [];
  const wanted: WantedEntry[] = [];
  let left = budget;
  records.forEach((record, index) => {
    const { name, size } = record;
    if (name.endsWith('/')) return;
    if (record.link) {
      skipped.push({ path: name, size, text: null, skip: 'link' });
      return;
    }
    const readable = isReadableMarkdown(name);
    // A later entry of the same name is the one the archive means (as when a ZIP is appended to).
    if (readable && lastOfName.get(name) !== index) {
      skipped.push({ path: name, size, text: null, skip: 'sameName' });
      return;
    }
    if (!readable || size > MAX_IMPORT_FILE) {
      skipped.push({ path: name, size, text: null });
      return;
    }
    if (size > left) {
      skipped.push({ path: name, size, text: null, skip: 'budget' });
      return;
    }
    if (record.encrypted) throw new ZipRefused(`The entry ${shownName(name)} is encrypted.`);
    if (record.compression === STORED && record.packed !== size) throw damaged(name);
    if (record.compression === DEFLATED && record.packed > deflateBound(size)) throw damaged(name);
    left -= size;
    wanted.push({ name, record });
  });
  return { skipped, wanted };
}

function layoutRefusal(data: Uint8Array, records: readonly CentralRecord[]): ZipRefused | null {
  const fault = layoutFault(data, records);
  if (fault === null) return null;
  if (fault.kind === 'outside') return damaged(fault.name);
  return new ZipRefused(`The entries ${shownName(fault.other)} and ${shownName(fault.name)} share the same data.`);
}

/** Reads an archive already in memory; answers the candidates or throws the ZIP's sentence. */
export function readZipBytes(data: Uint8Array, budget = MARKDOWN_BUDGET): ImportFile[] {
  try {
    const records = centralRecords(data);
    if (records === null) throw new ZipRefused();
    const refusal = layoutRefusal(data, records);
    if (refusal) throw refusal;
    const { skipped, wanted } = chooseEntries(records, budget);
    // Each entry is held to the size and CRC-32 it declares before any of them is used.
    const decoder = new TextDecoder();
    const read = wanted.map((entry): ImportFile => {
      const bytes = unpackEntry(data, entry);
      return { path: entry.name, size: bytes.length, text: decoder.decode(bytes) };
    });
    return [...skipped, ...read];
  } catch (error) {
    const detail = error instanceof ZipRefused ? error.detail : '';
    throw new Error(detail ? `${ZIP_UNREADABLE} ${detail}` : ZIP_UNREADABLE, { cause: error });
  }
}

export async function readImportZip(file: Blob): Promise<ImportFile[]> {
  if (file.size > MAX_ZIP_BYTES) throw new Error(ZIP_TOO_LARGE);
  let data: Uint8Array;
  try {
    data = new Uint8Array(await file.arrayBuffer());
  } catch {
    throw new Error(ZIP_UNREADABLE);
  }
  return readZipBytes(data);
}
