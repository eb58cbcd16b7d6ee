// The callout marker ("[!tip]+ Title" at the start of a block quote) and the table that maps
// every type name to one of the canonical types the style sheet colours. The visual editor's
// round trip reads markers with the same parser.

export type CalloutFold = '+' | '-' | '';

export interface CalloutMarker {
  /** The type name as written, lower-cased. */
  type: string;
  fold: CalloutFold;
  /** Characters matched, trailing spaces and tabs included. */
  length: number;
}

const MARKER = /^\[!([A-Za-z][A-Za-z0-9_-]*)\]([+-]?)[ \t]*/;

export function parseCalloutMarker(text: string): CalloutMarker | null {
  const match = MARKER.exec(text);
  if (!match) return null;
  return { type: match[1].toLowerCase(), fold: match[2] as CalloutFold, length: match[0].length };
}

export type CalloutType =
  'note' | 'abstract' | 'info' | 'todo' | 'tip' | 'success' | 'question' | 'warning' | 'failure' | 'danger' | 'bug' | 'example' | 'quote';

const ALIASES: Record<string, CalloutType> = {
  note: 'note',
  abstract: 'abstract',
  summary: 'abstract',
  tldr: 'abstract',
  info: 'info',
  todo: 'todo',
  tip: 'tip',
  hint: 'tip',
  important: 'tip',
  success: 'success',
  check: 'success',
  done: 'success',
  question: 'question',
  help: 'question',
  faq: 'question',
  warning: 'warning',
  caution: 'warning',
  attention: 'warning',
  failure: 'failure',
  fail: 'failure',
  missing: 'failure',
  danger: 'danger',
  error: 'danger',
  bug: 'bug',
  example: 'example',
  quote: 'quote',
  cite: 'quote',
};

/** Any name outside the table is a note. */
export function calloutType(name: string): CalloutType {
  return Object.hasOwn(ALIASES, name) ? ALIASES[name] : 'note';
}

/** The title a callout shows when its marker line names none: "faq" gives "Faq". */
export function defaultCalloutTitle(type: string): string {
  const lower = type.toLowerCase();
  return lower.charAt(0).toUpperCase() + lower.slice(1);
}
