// Readers of picked files and ZIP archives into import candidates. Only Markdown that will
// be imported is read into memory, within one budget of unpacked bytes.

import { unzipSync } from 'fflate';
import { isReadableMarkdown } from './importPaths';
import { encryptedFlags } from './zipDirectory';

export interface ImportFile {
  path: string;
  size: number;
  text: string | null;
}

export const MAX_IMPORT_FILE = 500_000;
export const MAX_ZIP_BYTES = 314_572_800;
export const MARKDOWN_BUDGET = 209_715_200;

export const ZIP_TOO_LARGE = 'This ZIP is larger than 300 MB. Import the vault folder instead, or split the archive.';
export const ZIP_UNREADABLE =
  'This ZIP could not be opened. It may be damaged, encrypted, or use an unsupported compression method.';

const STORED = 0;
const DEFLATED = 8;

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

/** Reads an archive already in memory; answers the candidates or throws the ZIP's sentence. */
export function readZipBytes(data: Uint8Array, budget = MARKDOWN_BUDGET): ImportFile[] {
  const encrypted = encryptedFlags(data);
  const skipped: ImportFile[] = [];
  const declared = new Map<string, number>();
  let left = budget;
  let index = 0;
  let unpacked: Record<string, Uint8Array>;
  try {
    unpacked = unzipSync(data, {
      filter(entry) {
        const flagged = encrypted?.[index] ?? false;
        index += 1;
        if (entry.name.endsWith('/')) return false;
        const size = entry.originalSize;
        if (!isReadableMarkdown(entry.name) || size > MAX_IMPORT_FILE || size > left) {
          skipped.push({ path: entry.name, size, text: null });
          return false;
        }
        // What is unpacked must be what the entry declares, so the budget holds on real bytes.
        if (flagged) throw new ZipRefused();
        if (entry.compression === STORED && entry.size !== size) throw new ZipRefused();
        if (entry.compression === DEFLATED && entry.size > deflateBound(size)) throw new ZipRefused();
        left -= size;
        declared.set(entry.name, size);
        return true;
      },
    });
  } catch {
    throw new Error(ZIP_UNREADABLE);
  }
  if (encrypted === null) throw new Error(ZIP_UNREADABLE);
  const decoder = new TextDecoder();
  const read: ImportFile[] = [];
  for (const [name, bytes] of Object.entries(unpacked)) {
    if (bytes.length !== declared.get(name)) throw new Error(ZIP_UNREADABLE);
    read.push({ path: name, size: bytes.length, text: decoder.decode(bytes) });
  }
  return [...skipped, ...read];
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
