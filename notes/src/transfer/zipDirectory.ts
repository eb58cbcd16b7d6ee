// A read of the archive's central directory beside the unzipper's own, for what the
// unzipper does not tell its entry filter: whether an entry is flagged as encrypted, its
// stored CRC-32 and where its local record starts.

const END_RECORD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const CENTRAL_RECORD = 0x02014b50;
const MAX_COMMENT = 65_535;
const ZIP64_EXTRA = 0x0001;
const ZIP64_MARK = 0xffffffff;

export interface CentralRecord {
  encrypted: boolean;
  crc: number;
  /** Offset of the entry's local record. */
  local: number;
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

/** The local record's offset, from the zip64 extra field when the record defers to it. */
function localOffset(data: Uint8Array, record: number): number {
  const offset = u32(data, record + 42);
  if (offset !== ZIP64_MARK) return offset;
  // The zip64 field lists, in this order, only the values the record marks as deferred.
  const skip = (u32(data, record + 24) === ZIP64_MARK ? 8 : 0) + (u32(data, record + 20) === ZIP64_MARK ? 8 : 0);
  let at = record + 46 + u16(data, record + 28);
  const end = Math.min(at + u16(data, record + 30), data.length);
  for (; at + 4 <= end; at += 4 + u16(data, at + 2)) {
    if (u16(data, at) === ZIP64_EXTRA && at + 4 + skip + 8 <= end) return u64(data, at + 4 + skip);
  }
  return offset;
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
    records.push({ encrypted: (u16(data, offset + 8) & 1) === 1, crc: u32(data, offset + 16), local: localOffset(data, offset) });
    offset += 46 + u16(data, offset + 28) + u16(data, offset + 30) + u16(data, offset + 32);
  }
  return records;
}
