// Pasted HTML, cleaned before the editor reads it. Foreign HTML keeps only plain structure;
// the editor's own copies (marked as a slice of this editor) also keep the attributes that
// carry wiki-link targets, raw Markdown and task state, which the schema then re-validates.

import DOMPurify from 'dompurify';

const TAGS = [
  'p',
  'div',
  'span',
  'br',
  'strong',
  'b',
  'em',
  'i',
  'del',
  's',
  'code',
  'pre',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'blockquote',
  'ul',
  'ol',
  'li',
  'hr',
  'table',
  'tbody',
  'tr',
  'td',
  'th',
  'a',
];
const ATTRIBUTES = ['href', 'title', 'start'];
const OWN_ATTRIBUTES = [
  ...ATTRIBUTES,
  'class',
  'data-pm-slice',
  'data-markdown',
  'data-note',
  'data-task',
  'data-done',
  'data-markdown-align',
  'data-language',
];

const SLICE_MARKER = /\bdata-pm-slice=/;

export function cleanPastedHtml(html: string): string {
  const own = SLICE_MARKER.test(html);
  return DOMPurify.sanitize(html, {
    ALLOWED_TAGS: TAGS,
    ALLOWED_ATTR: own ? OWN_ATTRIBUTES : ATTRIBUTES,
    ALLOW_DATA_ATTR: false,
  });
}
