// Wiki-link text and link addresses as the visual editor accepts them.

export interface WikiLink {
  title: string;
  label: string;
}

const WIKI = /^\[\[([^\]|\n]+)(?:\|([^\]\n]+))?\]\]$/;

/** A whole "[[target|alias]]" text, or null. A blank target names no note, so it is refused. */
export function parseWikiLink(text: string): WikiLink | null {
  const match = WIKI.exec(text);
  if (!match) return null;
  const title = match[1].trim();
  if (title === '') return null;
  const alias = match[2]?.trim();
  return { title, label: alias ? alias : title };
}

/** Every "[[…]]" candidate inside a text, in order. */
export const WIKI_CANDIDATE = /\[\[[^\]\n]+\]\]/g;

const SAFE_SCHEMES = ['http:', 'https:', 'mailto:', 'tel:'];

/** An address the editor may keep as a link or open: no controls or spaces, no "//" start, a known scheme or none. */
export function isSafeLink(address: string): boolean {
  for (let i = 0; i < address.length; i += 1) if (address.charCodeAt(i) <= 0x20) return false;
  if (address.startsWith('//')) return false;
  const colon = address.indexOf(':');
  if (colon < 0) return true;
  const boundary = address.search(/[/?#]/);
  if (boundary >= 0 && boundary < colon) return true;
  const lower = address.toLowerCase();
  return SAFE_SCHEMES.some((scheme) => lower.startsWith(scheme));
}

/** Addresses that a Ctrl-click hands to the browser. */
export function isWebLink(address: string): boolean {
  return /^https?:/i.test(address) && isSafeLink(address);
}

/** Addresses the web-link picker accepts. */
export function isPickableWebLink(address: string): boolean {
  return /^(https?:\/\/|mailto:)/i.test(address) && isSafeLink(address);
}
