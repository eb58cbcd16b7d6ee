import { EditorView } from '@codemirror/view';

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
