// Whether a stretch of Markdown is safe to hand to the parser. The parser's cost grows faster
// than the text with the depth of nested containers (quotes, list items) and with the number
// of delimiters (brackets, emphasis and code markers) inside one paragraph: a note of 70 KB can
// keep it busy for minutes. One pass over the text, whose cost follows its length, finds such
// a stretch before the parser sees it; the views then show that stretch as written.

/** Containers a line may open or continue: beyond this depth a note is not written by hand. */
export const MAX_NESTING = 16;
/**
 * The parser's work on delimiters: each one added to a paragraph weighs as many as the
 * paragraph already holds. A paragraph of 2,000 delimiters (far above prose) reaches it, and
 * the parser then takes about a fifth of a second.
 */
export const MAX_DELIMITER_WORK = 2_000_000;

const SPACE = 0x20;
const TAB = 0x09;
const LINE_FEED = 0x0a;
const RETURN = 0x0d;

// Characters the inline parser pairs up, each kept on a stack it walks back through.
const DELIMITERS = new Set(['[', ']', '*', '_', '`', '~', '<', '!'].map((character) => character.charCodeAt(0)));

const isDigit = (code: number) => code >= 0x30 && code <= 0x39;
const isBlank = (code: number) => code === SPACE || code === TAB;

interface LineStart {
  /** Containers opened or continued by the markers at the line's start, white space between them weighed too. */
  depth: number;
  /** Where the line's content starts, after its container markers. */
  content: number;
  /** Whether the last marker opens a list item, which starts a paragraph of its own. */
  item: boolean;
}

/**
 * The container markers at the start of the line at `at`, read loosely (every marker counts),
 * until they nest deeper than `limit`: a run of markers the length of a note is not read whole.
 */
function lineStart(text: string, at: number, end: number, limit: number): LineStart {
  let depth = 0;
  let columns = 0;
  let item = false;
  let index = at;
  while (index < end && depth + Math.floor(columns / 4) <= limit) {
    const code = text.charCodeAt(index);
    if (code === SPACE) {
      columns += 1;
      index += 1;
    } else if (code === TAB) {
      columns += 4;
      index += 1;
    } else if (code === 0x3e /* > */) {
      depth += 1;
      item = false;
      index += 1;
    } else if (
      (code === 0x2d || code === 0x2b || code === 0x2a) /* - + * */ &&
      (index + 1 === end || isBlank(text.charCodeAt(index + 1)))
    ) {
      depth += 1;
      item = true;
      index += 1;
    } else if (isDigit(code)) {
      let digits = index;
      while (digits < end && digits - index < 9 && isDigit(text.charCodeAt(digits))) digits += 1;
      const mark = text.charCodeAt(digits);
      if ((mark !== 0x2e && mark !== 0x29) /* . ) */ || (digits + 1 < end && !isBlank(text.charCodeAt(digits + 1)))) break;
      depth += 1;
      item = true;
      index = digits + 1;
    } else break;
  }
  // Indentation nests lists as markers do; code is indented too, so it weighs less than a marker.
  return { depth: depth + Math.floor(columns / 4), content: index, item };
}

const FENCE = /(`{3,}|~{3,})/y;

/**
 * Whether parsing `text` could take far longer than its length warrants: a line nested deeper
 * than `MAX_NESTING`, or paragraphs whose delimiters weigh more than `MAX_DELIMITER_WORK`. Read loosely
 * (fenced code counts only as a boundary, a marker's meaning is not checked), so that it errs
 * towards a stretch shown as written, never towards a page that stops answering.
 */
export function tooComplexToParse(text: string): boolean {
  let delimiters = 0;
  let work = 0;
  let fence = '';
  let at = 0;
  while (at < text.length) {
    let end = at;
    while (end < text.length && text.charCodeAt(end) !== LINE_FEED && text.charCodeAt(end) !== RETURN) end += 1;
    // In code, markers only hide a closing fence, which must then be found however deep.
    const start = lineStart(text, at, end, fence === '' ? MAX_NESTING : Infinity);
    FENCE.lastIndex = start.content;
    const opens = FENCE.exec(text)?.[1];
    if (fence !== '') {
      // Code: no containers, no delimiters, until the fence closes.
      if (opens !== undefined && opens[0] === fence[0] && opens.length >= fence.length) fence = '';
    } else {
      if (start.depth > MAX_NESTING) return true;
      // A blank line, a list item, a heading or a fence starts a new paragraph.
      if (start.content === end || start.item || opens !== undefined || text.charCodeAt(start.content) === 0x23 /* # */) delimiters = 0;
      if (opens !== undefined) fence = opens;
      else {
        for (let index = start.content; index < end; index += 1) {
          if (!DELIMITERS.has(text.charCodeAt(index))) continue;
          delimiters += 1;
          work += delimiters;
          if (work > MAX_DELIMITER_WORK) return true;
        }
      }
    }
    at = end + 1;
    if (text.charCodeAt(end) === RETURN && text.charCodeAt(at) === LINE_FEED) at += 1;
  }
  return false;
}
