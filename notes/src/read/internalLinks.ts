// The addresses the read view gives wiki links and tags inside the Markdown tree, so that
// the link renderer can tell them from links to the web.

export const NOTE_PREFIX = 'quorvale-note:';
export const TAG_PREFIX = 'quorvale-tag:';

/**
 * Percent-encodes a title or tag. A lone surrogate cannot be encoded; it becomes U+FFFD,
 * so the link points at a title no note has and shows as missing instead of failing.
 */
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

export function encodeTarget(text: string): string {
  return encodeURIComponent(text.replace(LONE_SURROGATE, '\uFFFD'));
}

/** Decodes the rest of an address; hand-written malformed escapes are kept as written. */
export function decodeTarget(rest: string): string {
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

export function isInternalAddress(url: string): boolean {
  return url.startsWith(NOTE_PREFIX) || url.startsWith(TAG_PREFIX);
}
