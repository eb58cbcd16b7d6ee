import { HighlightStyle } from '@codemirror/language';
import { EditorView } from '@codemirror/view';
import { tags } from '@lezer/highlight';

// Restyles CodeMirror's own elements with the page's theme variables.
export const sourceEditorTheme = EditorView.theme({
  '&': { backgroundColor: 'transparent', color: 'var(--text)', minHeight: '400px', fontSize: '16px' },
  '.cm-scroller': { fontFamily: 'var(--mono)', lineHeight: '1.95', overflow: 'visible' },
  '.cm-content': { padding: '0 0 160px', caretColor: 'var(--accent)' },
  '.cm-line': { padding: '0' },
  '.cm-gutters': { display: 'none' },
  '.cm-activeLine': { backgroundColor: 'transparent' },
  '&.cm-focused': { outline: 'none' },
  '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection': {
    backgroundColor: 'var(--selection)',
  },
  '.cm-cursor, .cm-dropCursor': { borderLeftColor: 'var(--accent)' },
  '.cm-tooltip': {
    backgroundColor: 'var(--surface)',
    color: 'var(--text)',
    border: '1px solid var(--border)',
    borderRadius: '8px',
  },
  '.cm-tooltip-autocomplete ul li[aria-selected]': { backgroundColor: 'var(--accent-soft)', color: 'var(--accent)' },
  '.cm-placeholder': { color: 'var(--subtle)' },
  // The search panel is the find bar (find-bar.css); its holder only keeps it in view.
  '.cm-panels': {
    backgroundColor: 'transparent',
    color: 'var(--text)',
    position: 'sticky',
    top: '0',
    zIndex: '3',
  },
  '.cm-panels-top': { borderBottom: '0' },
  '.cm-textfield': {
    backgroundColor: 'var(--bg)',
    color: 'var(--text)',
    border: '1px solid var(--border)',
    borderRadius: '5px',
    padding: '5px 8px',
    fontSize: '13px',
    margin: '0',
  },
  '.cm-button': {
    backgroundImage: 'none',
    backgroundColor: 'var(--hover)',
    color: 'var(--text)',
    border: '1px solid var(--border)',
    borderRadius: '5px',
    padding: '4px 9px',
    fontSize: '12px',
    margin: '0',
  },
  '.cm-searchMatch': { backgroundColor: 'var(--selection)', outline: '1px solid var(--accent-strong)' },
  '.cm-searchMatch.cm-searchMatch-selected, .cm-searchMatch-selected': {
    backgroundColor: 'var(--accent-strong)',
    color: 'var(--bg)',
  },
});

// The syntax colours, from the theme's text colours only, so that every token reads on the
// page in both themes (the library's default colours are made for a white page: its URLs and
// code-fence languages were #219 on the dark page). Marks use --muted, as --subtle is too
// faint for text on the light page.
export const sourceHighlightStyle = HighlightStyle.define([
  { tag: tags.heading, fontWeight: '600', color: 'var(--text)' },
  { tag: tags.emphasis, fontStyle: 'italic' },
  { tag: tags.strong, fontWeight: '600' },
  { tag: tags.strikethrough, textDecoration: 'line-through' },
  // One rule a tag: a later rule for the same tag replaces the earlier one whole.
  { tag: [tags.link, tags.labelName], color: 'var(--accent)' },
  { tag: tags.url, color: 'var(--accent)', textDecoration: 'underline' },
  { tag: tags.monospace, color: 'var(--accent)' },
  { tag: tags.quote, color: 'var(--muted)', fontStyle: 'italic' },
  {
    tag: [tags.processingInstruction, tags.contentSeparator, tags.meta, tags.comment, tags.angleBracket, tags.punctuation],
    color: 'var(--muted)',
  },
  { tag: [tags.keyword, tags.tagName, tags.operatorKeyword, tags.modifier], color: 'var(--accent)' },
  { tag: [tags.string, tags.attributeValue, tags.literal, tags.inserted, tags.special(tags.string)], color: 'var(--green)' },
  { tag: [tags.atom, tags.bool, tags.number, tags.character, tags.escape, tags.regexp], color: 'var(--danger)' },
  {
    tag: [tags.attributeName, tags.propertyName, tags.typeName, tags.className, tags.namespace, tags.macroName],
    color: 'var(--muted)',
  },
  { tag: [tags.invalid, tags.deleted], color: 'var(--danger)' },
]);
