// Where a Markdown text can be cut into stretches that read, each on its own, exactly as the
// whole text reads there: long notes are read and shown a stretch at a time.

import type { RootContent } from 'mdast';

// A blank line, then a line that starts at the margin. Nothing but a fenced code block or a
// raw HTML block of the kinds that end at a marker carries on past it at the top level.
const BLANK_THEN_MARGIN = /(?:\r\n|\r|\n)[ \t]*(?:\r\n|\r|\n)(?:[ \t]*(?:\r\n|\r|\n))*(?=[^ \t\r\n])/g;
// A list item after a blank line joins the list before it.
const LIST_MARKER = /^(?:[-+*]|\d{1,9}[.)])(?:[ \t\r\n]|$)/;
const FENCE_OPEN = /^ {0,3}(`{3,}|~{3,})/;
// Raw HTML that ends at its own marker rather than at a blank line.
const HTML_TO_MARKER = /^ {0,3}<(?:script|pre|style|textarea)(?:[\s>]|$)|^ {0,3}<(?:!--|\?|![A-Za-z]|!\[CDATA\[)/i;
// A link reference or footnote definition anywhere changes how text everywhere reads.
const MAY_DEFINE = ']:';

/** Whether a definition may be anywhere in the text, so that no cut is safe. */
export function mayDefine(source: string): boolean {
  return source.includes(MAY_DEFINE);
}

// A line that may open a link reference or footnote definition, whose label may run on over
// lines; the block it opens is taken where its label is closed by "]:".
const DEFINITION_START = /^ {0,3}\[/;
const DEFINITION = /^ {0,3}\[(?:[^[\]\\]|\\[^])*\]:/;
const FENCE_LINE = /^ {0,3}(`{3,}|~{3,})/;
const QUOTE_MARKERS = /^(?: {0,3}>[ \t]?)+/;
const LIST_ITEM = /^ {0,3}(?:[-+*]|\d{1,9}[.)])[ \t]+/;
const ATX_HEADING = /^ {0,3}#{1,6}(?:[ \t]|$)/;
const LINE = /[^\r\n]*(?:\r\n|\r|\n|$)/g;

/**
 * The definitions of `source` outside fenced code, each with the lines after it up to a blank
 * line, as one text: read after a stretch, they let its references read as the whole text
 * reads them, so that a text with definitions can still be read in stretches.
 */
export function definitionsOf(source: string): string {
  const found: string[] = [];
  let fence: string | null = null;
  let taking = false;
  // A definition cannot interrupt a paragraph.
  let paragraph = false;
  LINE.lastIndex = 0;
  for (let match = LINE.exec(source); match && match[0] !== ''; match = LINE.exec(source)) {
    const line = match[0].replace(/[\r\n]+$/, '');
    const marker = FENCE_LINE.exec(line);
    if (fence !== null) {
      if (marker && marker[1][0] === fence[0] && marker[1].length >= fence.length && line.trim() === marker[1]) fence = null;
      continue;
    }
    // Definitions count inside block quotes and list items too.
    const quoted = line.replace(QUOTE_MARKERS, '');
    const item = LIST_ITEM.exec(quoted);
    const content = item ? quoted.slice(item[0].length) : quoted;
    if (content.trim() === '') {
      taking = false;
      paragraph = false;
    } else if (marker) {
      fence = marker[1];
      taking = false;
      paragraph = false;
    } else if (taking && !item) {
      found[found.length - 1] += `\n${content}`;
    } else if ((!paragraph || item) && DEFINITION_START.test(content)) {
      found.push(content);
      taking = true;
    } else {
      taking = false;
      paragraph = !ATX_HEADING.test(content);
    }
  }
  return found.filter((block) => DEFINITION.test(block)).join('\n\n');
}

/** Where a stretch may end at or after `from`: the start of a line after a blank line, or the end. */
export function nextCut(source: string, from: number): number {
  BLANK_THEN_MARGIN.lastIndex = from;
  for (let match = BLANK_THEN_MARGIN.exec(source); match; match = BLANK_THEN_MARGIN.exec(source)) {
    const at = match.index + match[0].length;
    if (!LIST_MARKER.test(source.slice(at, at + 12))) return at;
  }
  return source.length;
}

/** Whether a stretch may end at `at`, as `nextCut` would have ended it there. */
export function cutsAt(source: string, at: number): boolean {
  if (at >= source.length) return at === source.length;
  let start = at;
  while (start > 0 && ' \t\r\n'.includes(source[start - 1])) start -= 1;
  return start < at && nextCut(source, start) === at;
}

/** Whether the stretch's last block is closed, so that nothing after the cut continues it. */
export function closedAtEnd(stretch: string, last: RootContent | undefined): boolean {
  if (!last) return true;
  const text = stretch.slice(last.position!.start.offset!, last.position!.end.offset!);
  if (last.type === 'html') return !HTML_TO_MARKER.test(text);
  if (last.type !== 'code') return true;
  const open = FENCE_OPEN.exec(text);
  if (!open) return true;
  const lines = text.split(/\r\n|\r|\n/);
  const close = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(lines.at(-1)!);
  return lines.length > 1 && close !== null && close[1][0] === open[1][0] && close[1].length >= open[1].length;
}
