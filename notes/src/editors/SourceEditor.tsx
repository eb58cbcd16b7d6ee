// The Markdown source editor ("Write" mode): CodeMirror 6 over the note's body. It neither
// saves nor validates; every change goes to the caller as the whole new text.

import { autocompletion } from '@codemirror/autocomplete';
import { indentLess, indentMore } from '@codemirror/commands';
import { markdown } from '@codemirror/lang-markdown';
import { openSearchPanel, search, SearchQuery, setSearchQuery } from '@codemirror/search';
import { Annotation, EditorState, Transaction } from '@codemirror/state';
import { EditorView, keymap, placeholder } from '@codemirror/view';
import { basicSetup } from 'codemirror';
import { useEffect, useImperativeHandle, useRef, type Ref } from 'react';
import type { Note } from '../model/types';
import { wikiLinkCompletion, tagCompletion } from './completion';
import { useLatest } from '../ui/useLatest';
import { sourceEditorTheme } from './sourceTheme';

export const MAX_MARKDOWN_BYTES = 500_000;

export interface SourceEditorHandle {
  focus(): void;
  insert(before: string, after?: string): void;
  find(query?: string, replace?: boolean): void;
}

interface SourceEditorProps {
  value: string;
  notes: readonly Note[];
  onChange(text: string): void;
  ref?: Ref<SourceEditorHandle>;
}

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

const outsideValue = Annotation.define<boolean>();

/**
 * Drops, whole, any edit that would leave the document above the byte limit. A value set by
 * the caller is taken as it is, so the editor never shows older text than its caller holds.
 */
const sizeLimit = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.annotation(outsideValue)) return tr;
  return utf8Length(tr.newDoc.toString()) > MAX_MARKDOWN_BYTES ? [] : tr;
});

export function SourceEditor({ value, notes, onChange, ref }: SourceEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<EditorView | null>(null);
  const readNotes = useLatest(notes);
  const readOnChange = useLatest(onChange);

  useEffect(() => {
    if (!host.current) return;
    const state = EditorState.create({
      doc: value,
      extensions: [
        basicSetup,
        // The search panel sits at the top, sticky while the page scrolls.
        search({ top: true }),
        markdown(),
        keymap.of([
          { key: 'Tab', run: indentMore },
          { key: 'Shift-Tab', run: indentLess },
        ]),
        EditorView.lineWrapping,
        sizeLimit,
        placeholder('Let a thought land here…'),
        EditorView.contentAttributes.of({ 'aria-label': 'Note content', spellcheck: 'true' }),
        EditorView.updateListener.of((update) => {
          if (!update.docChanged) return;
          if (update.transactions.some((tr) => tr.annotation(outsideValue))) return;
          readOnChange()(update.state.doc.toString());
        }),
        autocompletion({ override: [wikiLinkCompletion(readNotes), tagCompletion(readNotes)] }),
        sourceEditorTheme,
      ],
    });
    const created = new EditorView({ state, parent: host.current });
    view.current = created;
    return () => {
      created.destroy();
      view.current = null;
    };
    // The editor is built once per mount; later values arrive through the effect below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const current = view.current;
    if (!current) return;
    const text = current.state.doc.toString();
    if (text === value) return;
    current.dispatch({
      changes: { from: 0, to: text.length, insert: value },
      annotations: [outsideValue.of(true), Transaction.addToHistory.of(false)],
    });
  }, [value]);

  useImperativeHandle(
    ref,
    () => ({
      focus() {
        view.current?.focus();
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
        // The panel is on the page once openSearchPanel returns, with its search field focused.
        if (replace) current.dom.querySelector<HTMLInputElement>('.cm-search input[name=replace]')?.focus();
      },
    }),
    [],
  );

  return <div className="markdown-editor" ref={host} />;
}
