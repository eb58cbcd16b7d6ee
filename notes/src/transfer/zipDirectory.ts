// A read of the archive's central directory beside the unzipper's own, for what the
// unzipper does not tell its entry filter: whether an entry is flagged as encrypted, its
// stored CRC-32, where its local record starts and where its data ends.

const END_RECORD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const CENTRAL_RECORD = 0x02014b50;
const MAX_COMMENT = 65_535;
const ZIP64_EXTRA = 0x0001;
const ZIP64_MARK = 0xffffffff;
const UTF8_NAME = 0x0800;

export interface CentralRecord {
  /** The entry's name as the directory gives it, for telling the user which entry failed. */
  name: string;
  encrypted: boolean;
  crc: number;
  /** Offset of the entry's local record. */
  local: number;
  /** Bytes of the entry's data as stored (compressed). */
  packed: number;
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
 * The record's compressed size and local record offset, each from the zip64 extra field when
 * the record defers to it. The zip64 field lists, in the order original size, compressed size,
 * offset, only the values the record marks as deferred.
 */
function packedAndOffset(data: Uint8Array, record: number): { packed: number; local: number } {
  const deferred = [24, 20, 42].map((field) => u32(data, record + field) === ZIP64_MARK);
  let packed = u32(data, record + 20);
  let local = u32(data, record + 42);
  if (!deferred[1] && !deferred[2]) return { packed, local };
  let at = record + 46 + u16(data, record + 28);
  const end = Math.min(at + u16(data, record + 30), data.length);
  for (; at + 4 <= end; at += 4 + u16(data, at + 2)) {
    if (u16(data, at) !== ZIP64_EXTRA) continue;
    let value = at + 4 + (deferred[0] ? 8 : 0);
    if (deferred[1] && value + 8 <= end) {
      packed = u64(data, value);
      value += 8;
    }
    if (deferred[2] && value + 8 <= end) local = u64(data, value);
    break;
  }
  return { packed, local };
}

const utf8 = new TextDecoder('utf-8');
const latin1 = new TextDecoder('latin1');

function recordName(data: Uint8Array, record: number): string {
  const bytes = data.subarray(record + 46, Math.min(record + 46 + u16(data, record + 28), data.length));
  return (u16(data, record + 8) & UTF8_NAME ? utf8 : latin1).decode(bytes);
}

/** Where an entry's data starts, after its local record; -1 when that lies outside the archive. */
export function entryDataStart(data: Uint8Array, local: number): number {
  if (local + 30 > data.length) return -1;
  const start = local + 30 + u16(data, local + 26) + u16(data, local + 28);
  return start <= data.length ? start : -1;
}

/**
 * The central records in directory order, or null when the directory cannot be walked
 * (the unzipper then reports the archive as damaged).
 */
export function centralRecords(data: Uint8Array): CentralRecord[] | null {
  let end = data.length - 22;
  while (end >= 0 && u32(data, end) !== END_RECORD) {
    if (data.length - end > MAX_COMMENT + 22) return null;
    end -= 1;
  }
  if (end < 0) return null;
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
      crc: u32(data, offset + 16),
      ...packedAndOffset(data, offset),
    });
    offset += 46 + u16(data, offset + 28) + u16(data, offset + 30) + u16(data, offset + 32);
  }
  return records;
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
