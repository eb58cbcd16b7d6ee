// The Markdown source editor ("Write" mode): CodeMirror 6 over the note's body. It neither
// saves nor validates; every change goes to the caller as the whole new text.

import { autocompletion } from '@codemirror/autocomplete';
import { indentLess, indentMore } from '@codemirror/commands';
import { syntaxHighlighting } from '@codemirror/language';
import { openSearchPanel, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { Annotation, EditorState, StateField, Transaction, type ChangeSet, type Text } from '@codemirror/state';
import { EditorView, keymap, placeholder } from '@codemirror/view';
import { basicSetup } from 'codemirror';
import { useEffect, useImperativeHandle, useRef, type Ref } from 'react';
import { MAX_MARKDOWN_BYTES, utf8Length } from '../model/limits';
import type { Note } from '../model/types';
import { boundedMarkdown } from './boundedMarkdown';
import { wikiLinkCompletion, tagCompletion } from './completion';
import { createSearchPanel, focusReplaceField } from './SearchPanel';
import { useLatest } from '../ui/useLatest';
import { sourceEditorTheme, sourceHighlightStyle } from './sourceTheme';
import { takeInputOnFlush } from '../lib/pendingInput';

export interface SourceEditorHandle {
  focus(): void;
  /** Puts the caret at the start of the text, in view, and focuses the editor. */
  focusStart(): void;
  insert(before: string, after?: string): void;
  find(query?: string, replace?: boolean): void;
}

interface SourceEditorProps {
  value: string;
  notes: readonly Note[];
  onChange(text: string): void;
  ref?: Ref<SourceEditorHandle>;
}

const outsideValue = Annotation.define<boolean>();

/**
 * The text after `changes`, made from the text before them by concatenation, which copies
 * nothing until the text is read: joining every line of the document again, or even one flat
 * copy, costs a large note more than the rest of a keystroke. Nothing when `before` is not the
 * document's text (its length differs, for example when the document turned CRLF line ends
 * into LF).
 */
export function textAfter(before: string, length: number, changes: ChangeSet): string | undefined {
  if (before.length !== length) return undefined;
  let text = '';
  let at = 0;
  changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    text += before.slice(at, fromA) + inserted.toString();
    at = toA;
  });
  return text + before.slice(at);
}

/**
 * How many UTF-8 bytes a transaction adds (or removes): the changed span measured before and
 * after, widened by one unit on each side so a surrogate pair cut at its edge counts as it does
 * in the whole text. The unchanged text around the span is the same on both sides.
 */
function byteChange(tr: Transaction): number {
  let fromA = Infinity;
  let toA = -1;
  let fromB = Infinity;
  let toB = -1;
  tr.changes.iterChangedRanges((startA, endA, startB, endB) => {
    fromA = Math.min(fromA, startA);
    toA = Math.max(toA, endA);
    fromB = Math.min(fromB, startB);
    toB = Math.max(toB, endB);
  });
  if (toA < 0) return 0;
  const before = tr.startState.doc;
  const after = tr.newDoc;
  return (
    utf8Length(after.sliceString(Math.max(0, fromB - 1), Math.min(after.length, toB + 1))) -
    utf8Length(before.sliceString(Math.max(0, fromA - 1), Math.min(before.length, toA + 1)))
  );
}

/** The document's UTF-8 length, kept up to date per change: a keystroke must not measure 500 KB. */
export const byteLength = StateField.define<number>({
  create: (state) => utf8Length(state.doc.toString()),
  update: (bytes, tr) => (tr.docChanged ? bytes + byteChange(tr) : bytes),
});

/**
 * Drops, whole, any edit that would leave the document above the byte limit. A value set by
 * the caller is taken as it is, so the editor never shows older text than its caller holds.
 */
export const sizeLimit = [
  byteLength,
  EditorState.transactionFilter.of((tr) => {
    if (!tr.docChanged || tr.annotation(outsideValue)) return tr;
    return tr.startState.field(byteLength) + byteChange(tr) > MAX_MARKDOWN_BYTES ? [] : tr;
  }),
];

export function SourceEditor({ value, notes, onChange, ref }: SourceEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const readNotes = useLatest(notes);
  const readOnChange = useLatest(onChange);
  /**
   * A document and its text as last handed out or taken in: the next edit's text is made from
   * it, and the caller's echo of it needs no comparison.
   */
  const known = useRef<{ doc: Text; text: string } | null>(null);

  useEffect(() => {
    if (!host.current) return;
    const state = EditorState.create({
      doc: value,
      extensions: [
        basicSetup,
        // The search panel sits at the top, sticky while the page scrolls, drawn as the find bar.
        search({ top: true, createPanel: createSearchPanel }),
        boundedMarkdown(),
        keymap.of([
          { key: 'Tab', run: indentMore },
          { key: 'Shift-Tab', run: indentLess },
        ]),
        EditorView.lineWrapping,
        sizeLimit,
        placeholder('Let a thought land here…'),
        EditorView.contentAttributes.of({ 'aria-label': 'Note content', spellcheck: 'true' }),
        autocompletion({ override: [wikiLinkCompletion(readNotes), tagCompletion(readNotes)] }),
        sourceEditorTheme,
        syntaxHighlighting(sourceHighlightStyle),
      ],
    });
    const created = new EditorView({
      state,
      parent: host.current,
      // The new text goes out before the view takes the change in: applying it reparses the
      // Markdown, which in a large note takes longer than everything else a keystroke does, and
      // the save must not wait for it.
      dispatchTransactions(transactions, target) {
        try {
          for (const tr of transactions) {
            if (!tr.docChanged || tr.annotation(outsideValue)) continue;
            const before = known.current;
            const text =
              (before?.doc === tr.startState.doc ? textAfter(before.text, before.doc.length, tr.changes) : undefined) ??
              tr.newDoc.toString();
            known.current = { doc: tr.newDoc, text };
            readOnChange()(text);
          }
        } finally {
          target.update(transactions);
        }
      },
    });
    view.current = created;
    known.current = { doc: state.doc, text: state.doc.toString() };
    return () => {
      created.destroy();
      view.current = null;
    };
    // The editor is built once per mount; later values arrive through the effect below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Before a save that must hold every key: the changes the view has seen in its content.
  useEffect(() => takeInputOnFlush(() => view.current, 'observer'), []);

  useEffect(() => {
    const current = view.current;
    if (!current) return;
    const last = known.current;
    if (last?.doc === current.state.doc && last.text === value) return;
    const text = current.state.doc.toString();
    if (text !== value) {
      current.dispatch({
        changes: { from: 0, to: text.length, insert: value },
        annotations: [outsideValue.of(true), Transaction.addToHistory.of(false)],
      });
    }
    known.current = { doc: current.state.doc, text: current.state.doc.toString() };
  }, [value]);

  useImperativeHandle(
    ref,
    () => ({
      focus() {
        view.current?.focus();
      },
      focusStart() {
        const current = view.current;
        if (!current) return;
        current.dispatch({ selection: { anchor: 0 }, scrollIntoView: true });
        current.focus();
      },
      insert(before: string, after = '') {
        const current = view.current;
        if (!current) return;
        const { from, to } = current.state.selection.main;
        const selected = current.state.sliceDoc(from, to);
        current.dispatch({
          changes: { from, to, insert: before + selected + after },
          selection: { anchor: from + before.length, head: from + before.length + selected.length },
          userEvent: 'input',
        });
        current.focus();
      },
      find(query?: string, replace = false) {
        const current = view.current;
        if (!current) return;
        openSearchPanel(current);
        if (typeof query === 'string' && query !== '') {
          current.dispatch({
            effects: setSearchQuery.of(
              new SearchQuery({ search: query, caseSensitive: false, regexp: false, wholeWord: false, literal: true }),
            ),
          });
        }
        // The find field takes the focus, unless there is a query to replace already.
        if (replace && typeof query === 'string' && query !== '') current.dispatch({ effects: focusReplaceField.of(null) });
      },
    }),
    [],
  );

  return <div className="markdown-editor" ref={host} />;
}
