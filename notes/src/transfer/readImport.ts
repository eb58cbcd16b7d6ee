// Readers of picked files and ZIP archives into import candidates. Only Markdown that will
// be imported is read into memory, within one budget of unpacked bytes.

import { Inflate, unzipSync } from 'fflate';
import { crc32 } from './crc32';
import { isReadableMarkdown } from './importPaths';
import { centralRecords, entryDataStart, type CentralRecord } from './zipDirectory';

export interface ImportFile {
  path: string;
  size: number;
  text: string | null;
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
      read.push({ path, size: file.size, text: null });
    }
  }
  return read;
}

class ZipRefused extends Error {}

interface WantedEntry {
  name: string;
  record: CentralRecord;
  compression: number;
  size: number;
  originalSize: number;
}

/** Inflates into exactly `expected` bytes, stopping as soon as the data would pass them. */
function inflateExactly(packed: Uint8Array, expected: number): Uint8Array {
  const out = new Uint8Array(expected);
  let filled = 0;
  const inflater = new Inflate((chunk) => {
    if (filled + chunk.length > expected) throw new ZipRefused();
    out.set(chunk, filled);
    filled += chunk.length;
  });
  for (let at = 0; at < packed.length || at === 0; at += INFLATE_STEP) {
    inflater.push(packed.subarray(at, at + INFLATE_STEP), at + INFLATE_STEP >= packed.length);
  }
  if (filled !== expected) throw new ZipRefused();
  return out;
}

/** An entry's bytes, only when they are exactly what the entry declares: size and CRC-32. */
function unpackEntry(data: Uint8Array, entry: WantedEntry): Uint8Array {
  const start = entryDataStart(data, entry.record.local);
  if (start < 0 || start + entry.size > data.length) throw new ZipRefused();
  const packed = data.subarray(start, start + entry.size);
  let bytes: Uint8Array;
  if (entry.compression === STORED) bytes = packed;
  else if (entry.compression === DEFLATED) bytes = inflateExactly(packed, entry.originalSize);
  else throw new ZipRefused();
  if (bytes.length !== entry.originalSize || crc32(bytes) !== entry.record.crc) throw new ZipRefused();
  return bytes;
}

/** Reads an archive already in memory; answers the candidates or throws the ZIP's sentence. */
export function readZipBytes(data: Uint8Array, budget = MARKDOWN_BUDGET): ImportFile[] {
  const records = centralRecords(data);
  const skipped: ImportFile[] = [];
  const wanted: WantedEntry[] = [];
  let left = budget;
  let index = 0;
  // By name: a later entry of the same name replaces an earlier one, as the unzipper's own answer did.
  const read = new Map<string, ImportFile>();
  try {
    // The unzipper walks the directory and picks the entries; they are unpacked below,
    // where each one is held to the size and CRC-32 it declares.
    unzipSync(data, {
      filter(entry) {
        const record = records?.[index];
        index += 1;
        if (entry.name.endsWith('/')) return false;
        const size = entry.originalSize;
        if (!isReadableMarkdown(entry.name) || size > MAX_IMPORT_FILE || size > left) {
          skipped.push({ path: entry.name, size, text: null });
          return false;
        }
        if (!record || record.encrypted) throw new ZipRefused();
        if (entry.compression === STORED && entry.size !== size) throw new ZipRefused();
        if (entry.compression === DEFLATED && entry.size > deflateBound(size)) throw new ZipRefused();
        left -= size;
        wanted.push({ name: entry.name, record, compression: entry.compression, size: entry.size, originalSize: size });
        return false;
      },
    });
    if (records === null) throw new ZipRefused();
    const decoder = new TextDecoder();
    for (const entry of wanted) {
      const bytes = unpackEntry(data, entry);
      read.set(entry.name, { path: entry.name, size: bytes.length, text: decoder.decode(bytes) });
    }
  } catch {
    throw new Error(ZIP_UNREADABLE);
  }
  return [...skipped, ...read.values()];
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
