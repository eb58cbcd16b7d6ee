// A read of the archive's central directory beside the unzipper's own, for what the
// unzipper does not tell its entry filter: whether an entry is flagged as encrypted.

const END_RECORD = 0x06054b50;
const ZIP64_LOCATOR = 0x07064b50;
const ZIP64_END = 0x06064b50;
const CENTRAL_RECORD = 0x02014b50;
const MAX_COMMENT = 65_535;

function u16(data: Uint8Array, at: number): number {
  return data[at] | (data[at + 1] << 8);
}

function u32(data: Uint8Array, at: number): number {
  return (data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (data[at + 3] << 24)) >>> 0;
}

/**
 * The encryption flag of each central record, in directory order, or null when the
 * directory cannot be walked (the unzipper then reports the archive as damaged).
 */
export function encryptedFlags(data: Uint8Array): boolean[] | null {
  let end = data.length - 22;
  while (end >= 0 && u32(data, end) !== END_RECORD) {
    if (data.length - end > MAX_COMMENT + 22) return null;
    end -= 1;
  }
  if (end < 0) return null;
  let count = u16(data, end + 10);
  let offset = u32(data, end + 16);
  if (end >= 20 && u32(data, end - 20) === ZIP64_LOCATOR) {
    const at = Number(new DataView(data.buffer, data.byteOffset + end - 12, 8).getBigUint64(0, true));
    if (at + 56 <= data.length && u32(data, at) === ZIP64_END) {
      count = u32(data, at + 32);
      offset = Number(new DataView(data.buffer, data.byteOffset + at + 48, 8).getBigUint64(0, true));
    }
  }
  const flags: boolean[] = [];
  for (let i = 0; i < count; i += 1) {
    if (offset + 46 > data.length || u32(data, offset) !== CENTRAL_RECORD) return null;
    flags.push((u16(data, offset + 8) & 1) === 1);
    offset += 46 + u16(data, offset + 28) + u16(data, offset + 30) + u16(data, offset + 32);
  }
  return flags;
}
