// How much a notebook holds, and a note's size in UTF-8 bytes.

export const MAX_NOTES = 10_000;
/** Lengths in UTF-16 code units. */
export const MAX_TITLE = 200;
export const MAX_FOLDER = 100;
export const MAX_EDIT_ID = 80;
export const MAX_BODY = 500_000;
/** Notes whose last view the settings remember. */
export const MAX_NOTE_VIEWS = 500;

/** The widest date range the platform can represent, either side of the epoch. */
export const MAX_DATE_MS = 8_640_000_000_000_000;

/** The most UTF-8 bytes a note's Markdown may take in the editors. */
export const MAX_MARKDOWN_BYTES = 500_000;

const encoder = new TextEncoder();

/** UTF-8 length without allocating for the common all-ASCII case. */
export function utf8Length(text: string): number {
  if (text.length > MAX_MARKDOWN_BYTES) return encoder.encode(text).length;
  let bytes = 0;
  for (let i = 0; i < text.length; i += 1) {
    const code = text.charCodeAt(i);
    if (code < 0x80) bytes += 1;
    else if (code < 0x800) bytes += 2;
    else if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}
