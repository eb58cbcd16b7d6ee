// The archive's central directory, read by us rather than by the unzipper: its end record
// found among look-alikes in the comment, each entry's name in the encoding it was most
// likely written in, whether it is encrypted or a symbolic link, its stored CRC-32, sizes,
// compression and where its local record starts.

const END_RECORD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const CENTRAL_RECORD = 0x02014b50;
const MAX_COMMENT = 65_535;
const ZIP64_EXTRA = 0x0001;
const ZIP64_MARK = 0xffffffff;
const UNIX_HOST = 3;
const FILE_TYPE = 0o170000;
const SYMBOLIC_LINK = 0o120000;

export interface CentralRecord {
  /** The entry's name, its control characters made blanks. */
  name: string;
  encrypted: boolean;
  /** A symbolic link stored by a Unix archiver: its data is the link's target, not a file. */
  link: boolean;
  compression: number;
  crc: number;
  /** Offset of the entry's local record. */
  local: number;
  /** Bytes of the entry's data as stored (compressed). */
  packed: number;
  /** Bytes of the entry's data unpacked, as declared. */
  size: number;
}

function u16(data: Uint8Array, at: number): number {
  return data[at] | (data[at + 1] << 8);
}

function u32(data: Uint8Array, at: number): number {
  return (data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (data[at + 3] << 24)) >>> 0;
}

function u64(data: Uint8Array, at: number): number {
  return Number(new DataView(data.buffer, data.byteOffset + at, 8).getBigUint64(0, true));
}

/**
 * The record's sizes and local record offset, each from the zip64 extra field when the
 * record defers to it. The zip64 field lists, in the order original size, compressed size,
 * offset, only the values the record marks as deferred.
 */
function sizesAndOffset(data: Uint8Array, record: number): { size: number; packed: number; local: number } {
  const deferred = [24, 20, 42].map((field) => u32(data, record + field) === ZIP64_MARK);
  let size = u32(data, record + 24);
  let packed = u32(data, record + 20);
  let local = u32(data, record + 42);
  if (!deferred.includes(true)) return { size, packed, local };
  let at = record + 46 + u16(data, record + 28);
  const end = Math.min(at + u16(data, record + 30), data.length);
  for (; at + 4 <= end; at += 4 + u16(data, at + 2)) {
    if (u16(data, at) !== ZIP64_EXTRA) continue;
    let value = at + 4;
    if (deferred[0] && value + 8 <= end) {
      size = u64(data, value);
      value += 8;
    }
    if (deferred[1] && value + 8 <= end) {
      packed = u64(data, value);
      value += 8;
    }
    if (deferred[2] && value + 8 <= end) local = u64(data, value);
    break;
  }
  return { size, packed, local };
}

const utf8 = new TextDecoder('utf-8', { fatal: true });
/** Code page 437 from 0x80 up: ZIP's encoding of a name not flagged as UTF-8. */
const CP437_HIGH =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

/**
 * A name's text: UTF-8 when its bytes are valid UTF-8 (as most archivers write, flagged or
 * not), else code page 437, ZIP's own default. Control characters (a NUL included) become
 * blanks, so no title or folder holds one.
 */
export function entryName(bytes: Uint8Array): string {
  let text: string;
  try {
    text = utf8.decode(bytes);
  } catch {
    text = '';
    for (const byte of bytes) text += byte < 0x80 ? String.fromCharCode(byte) : CP437_HIGH[byte - 0x80];
  }
  // eslint-disable-next-line no-control-regex
  return text.replace(/[\u0000-\u001f\u007f]/g, ' ');
}

function recordName(data: Uint8Array, record: number): string {
  return entryName(data.subarray(record + 46, Math.min(record + 46 + u16(data, record + 28), data.length)));
}

function isLink(data: Uint8Array, record: number): boolean {
  return data[record + 5] === UNIX_HOST && ((u32(data, record + 38) >>> 16) & FILE_TYPE) === SYMBOLIC_LINK;
}

/** Where an entry's data starts, after its local record; -1 when that lies outside the archive. */
export function entryDataStart(data: Uint8Array, local: number): number {
  if (local + 30 > data.length) return -1;
  const start = local + 30 + u16(data, local + 26) + u16(data, local + 28);
  return start <= data.length ? start : -1;
}

/** The central records an end record at `end` describes, or null when they cannot be walked. */
function recordsOf(data: Uint8Array, end: number): CentralRecord[] | null {
  let count = u16(data, end + 10);
  let offset = u32(data, end + 16);
  if (end >= 20 && u32(data, end - 20) === ZIP64_LOCATOR) {
    const at = u64(data, end - 12);
    if (at + 56 <= data.length && u32(data, at) === ZIP64_END) {
      count = u32(data, at + 32);
      offset = u64(data, at + 48);
    }
  }
  const records: CentralRecord[] = [];
  for (let i = 0; i < count; i += 1) {
    if (offset + 46 > data.length || u32(data, offset) !== CENTRAL_RECORD) return null;
    records.push({
      name: recordName(data, offset),
      encrypted: (u16(data, offset + 8) & 1) === 1,
      link: isLink(data, offset),
      compression: u16(data, offset + 10),
      crc: u32(data, offset + 16),
      ...sizesAndOffset(data, offset),
    });
    offset += 46 + u16(data, offset + 28) + u16(data, offset + 30) + u16(data, offset + 32);
  }
  return records;
}

/**
 * The central records in directory order, or null when the directory cannot be walked.
 *
 * The end record is looked for from the archive's end back through the longest comment. Its
 * signature may also appear inside the comment, where anyone can write a record of no
 * entries: of the records whose comment reaches exactly to the archive's end and whose
 * directory can be walked, the first one is the real one (a later one lies in its comment).
 * Without such a record, the last one whose directory can be walked is taken, as an archive
 * with bytes appended after its end has.
 */
export function centralRecords(data: Uint8Array): CentralRecord[] | null {
  const ends: number[] = [];
  for (let end = data.length - 22; end >= 0 && data.length - end <= MAX_COMMENT + 22; end -= 1) {
    if (u32(data, end) === END_RECORD) ends.push(end);
  }
  for (let k = ends.length - 1; k >= 0; k -= 1) {
    const end = ends[k];
    if (end + 22 + u16(data, end + 20) !== data.length) continue;
    const records = recordsOf(data, end);
    if (records) return records;
  }
  for (const end of ends) {
    const records = recordsOf(data, end);
    if (records) return records;
  }
  return null;
}

/** Why an archive's layout cannot be trusted, naming the entries concerned. */
export type LayoutFault = { kind: 'outside'; name: string } | { kind: 'overlap'; name: string; other: string };

/**
 * Checks that every entry's local record and data lie inside the archive and that no two
 * entries share bytes. Records that point into one another's data would let one stored entry
 * be unpacked many times over, under as many names; no writer makes them.
 */
export function layoutFault(data: Uint8Array, records: readonly CentralRecord[]): LayoutFault | null {
  const spans: { start: number; end: number; name: string }[] = [];
  for (const record of records) {
    const start = entryDataStart(data, record.local);
    if (start < 0 || start + record.packed > data.length) return { kind: 'outside', name: record.name };
    spans.push({ start: record.local, end: start + record.packed, name: record.name });
  }
  spans.sort((a, b) => a.start - b.start);
  for (let i = 1; i < spans.length; i += 1) {
    if (spans[i].start < spans[i - 1].end) return { kind: 'overlap', name: spans[i].name, other: spans[i - 1].name };
  }
  return null;
}
