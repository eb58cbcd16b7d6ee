// The visual editor: a note's Markdown edited as rich text. Every change goes back to the caller
// as the note's whole Markdown at once; what cannot be handled here sends the user to source mode.

import { addColumnAfter, addRowAfter } from 'prosemirror-tables';
import { undo, redo } from 'prosemirror-history';
import { EditorState, Selection, TextSelection, type Command, type Transaction } from 'prosemirror-state';
import type { Node as PMNode } from 'prosemirror-model';
import { EditorView } from 'prosemirror-view';
import {
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useRef,
  useState,
  type MouseEvent as ReactMouseEvent,
  type Ref,
} from 'react';
import { MAX_MARKDOWN_BYTES } from '../model/limits';
import type { Note } from '../model/types';
import '../theme/read-view.css';
import '../theme/visual-editor.css';
import {
  EMPTY_TOOLBAR,
  insertDivider,
  insertTable,
  linkableRange,
  sameToolbar,
  setTextBlock,
  toggleChecklist,
  toggleCode,
  toggleCodeBlock,
  toggleEmphasis,
  toggleList,
  toggleStrike,
  toggleStrong,
  toggleTasks,
  toolbarState,
  wrapQuote,
  type ToolbarState,
} from './editorCommands';
import { editorPlugins } from './editorPlugins';
import { LinkPicker, PICKER_WIDTH, type PickerKind, type PickerPlacement } from './LinkPicker';
import { isWebLink } from './markdownLinks';
import { cleanPastedHtml } from './pasteFilter';
import { wikiLinkFor } from './pickerOptions';
import { RoundTrip } from './roundTrip';
import { keepSelectionFromReact } from './selectionKeeper';
import { marks, nodes, WIKI_LINK } from './schema';
import { LinkTooltip, linkAtHead, type TooltipPlacement } from './LinkTooltip';
import { VisualToolbar, type ToolAction } from './VisualToolbar';
import { takeInputOnFlush } from '../lib/pendingInput';

export const OPEN_FAILED = 'This note could not open in the visual editor. Open source mode to continue.';
export const NOTE_FULL = 'This note is full. Split it into another note before adding more.';
export const CANNOT_SAVE = 'That change cannot be saved as Markdown. Open source mode to continue.';
export const EDITOR_FAULT = 'The visual editor could not complete that change. Open source mode to continue.';

export interface VisualEditorProps {
  /** The note's Markdown. */
  value: string;
  /** Notes the note picker offers; none in a sticky-note window. */
  notes?: readonly Note[];
  /** The whole new Markdown after each change. */
  onChange(markdown: string): void;
  /** A wiki link's target, on Ctrl-click; without it such a click does nothing. */
  onLink?(title: string): void;
  /** The user asked for source mode. */
  sourceMode(): void;
  /** The toolbar floats over the bottom of the text (the sticky window's): the caret's line is
   *  scrolled clear of it. */
  toolbarAtBottom?: boolean;
  ref?: Ref<VisualEditorHandle>;
}

export interface VisualEditorHandle {
  /** Puts the caret at the start of the document, in view, and focuses the editor. */
  focusStart(): void;
}

const NO_NOTES: readonly Note[] = [];

/** Room kept between the caret's line and the edge of the view (ProseMirror's own default). */
const SCROLL_GAP = 5;

/**
 * How much of its scroller's bottom edge a toolbar stuck there covers: its own height, its
 * inset and the scroller's padding (a sticky box keeps inside that padding).
 */
function coverOf(bar: HTMLElement): number {
  const inset = parseFloat(getComputedStyle(bar).bottom) || 0;
  let scroller = bar.parentElement;
  while (scroller && !/^(auto|scroll)$/.test(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
  const padding = scroller ? parseFloat(getComputedStyle(scroller).paddingBottom) || 0 : 0;
  return bar.offsetHeight > 0 ? bar.offsetHeight + inset + padding : 0;
}

/**
 * Scrolling that keeps the caret's line above a toolbar covering that much of the bottom: it
 * scrolls once the caret comes that near the bottom edge (the threshold), and then leaves it
 * that far from it (the margin).
 */
function clearOfToolbar(cover: number) {
  const bottom = cover + SCROLL_GAP;
  return {
    scrollThreshold: { top: 0, left: 0, right: 0, bottom: cover > 0 ? bottom : 0 },
    scrollMargin: { top: SCROLL_GAP, left: SCROLL_GAP, right: SCROLL_GAP, bottom },
  };
}

// A long note shows its top at once and reads the rest between the user's input, in turns
// that each do one of two things: parse a short stretch ahead, or put what was read ahead into
// the document. Parsing and the layout of what is added each cost time that follows their
// text, and adding also costs a share that follows the whole document (every block already in
// it is laid out again), so adding waits until a few stretches were read. The first parse runs
// before the engine has compiled the parser, several times slower than later ones: the top is
// small.
const FIRST_BYTES = 2_000;
const STRETCH_BYTES = 3_000;
const ADDED_BYTES = 12_000;

/** Opens an address in the browser, for http and https addresses only. */
function openWebLink(href: string | null) {
  if (href && isWebLink(href)) window.open(href, '_blank', 'noopener,noreferrer');
}

/** Where `block` starts among the document's top-level blocks, or -1; the unread rest is
 *  found at the end unless edits moved it. */
function offsetOf(doc: PMNode, block: PMNode | null): number {
  if (!block) return -1;
  if (doc.lastChild === block) return doc.content.size - block.nodeSize;
  let at = -1;
  doc.forEach((child, offset) => (child === block ? (at = offset) : undefined));
  return at;
}

interface Live {
  view: EditorView;
  adapter: RoundTrip;
  alive: boolean;
}

export function VisualEditor({ value, notes = NO_NOTES, onChange, onLink, sourceMode, toolbarAtBottom = false, ref }: VisualEditorProps) {
  const [error, setError] = useState('');
  const [preserved, setPreserved] = useState(0);
  const [loading, setLoading] = useState(false);
  const [rebuild, setRebuild] = useState(0);
  const [toolbar, setToolbar] = useState<ToolbarState>(EMPTY_TOOLBAR);
  const [picker, setPickerState] = useState<PickerPlacement | null>(null);
  const openPickerRef = useRef<PickerPlacement | null>(null);
  const setPicker = useCallback((next: PickerPlacement | null) => {
    openPickerRef.current = next;
    setPickerState(next);
  }, []);
  const [tooltip, setTooltip] = useState<TooltipPlacement | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const host = useRef<HTMLDivElement>(null);
  const live = useRef<Live | null>(null);
  /** How much of the view the toolbar covers where it floats over the text, else 0. */
  const floatingToolbar = useRef(0);
  const last = useRef(value);
  const errorShown = useRef('');
  const callbacks = useRef({ onChange, onLink });
  useLayoutEffect(() => {
    callbacks.current = { onChange, onLink };
  });
  // Before a save that must hold every key: the changes the view has seen in its content.
  useEffect(() => takeInputOnFlush(() => live.current?.view ?? null, 'domObserver'), []);

  useImperativeHandle(
    ref,
    () => ({
      focusStart() {
        const current = live.current;
        if (!current?.alive) return;
        const { state } = current.view;
        current.view.dispatch(state.tr.setSelection(Selection.atStart(state.doc)).scrollIntoView());
        current.view.focus();
      },
    }),
    [],
  );

  const showError = useCallback((text: string) => {
    if (errorShown.current === text) return;
    errorShown.current = text;
    setError(text);
  }, []);

  /** Runs an editor handler; a failure shows the error line instead of breaking the page. */
  const guard = useCallback(
    <A extends unknown[], R>(handler: (...args: A) => R, fallback: R) =>
      (...args: A): R => {
        try {
          return handler(...args);
        } catch {
          if (live.current?.alive) showError(EDITOR_FAULT);
          return fallback;
        }
      },
    [showError],
  );

  const openPicker = useCallback(
    (kind: PickerKind, from: number, to: number, typed: boolean) => {
      const current = live.current;
      const box = root.current;
      if (!current?.alive || !box) return;
      const { state } = current.view;
      if (to > state.doc.content.size || !linkableRange(state, from)) return;
      const coords = current.view.coordsAtPos(from);
      const rect = box.getBoundingClientRect();
      const label = typed ? '' : state.doc.textBetween(from, to, ' ', ' ').replace(/\s+/g, ' ').trim();
      setPicker({
        kind,
        from,
        to,
        typed,
        label,
        top: coords.bottom - rect.top + 6,
        left: Math.max(0, Math.min(coords.left - rect.left, rect.width - PICKER_WIDTH)),
      });
    },
    [setPicker],
  );

  // Built at mount and again for every text that arrives from outside.
  useLayoutEffect(() => {
    const element = host.current!;
    let current: Live | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // Reads a stretch ahead, or puts what was read in place of the unread rest, wherever edits moved it.
    const loadRest = () => {
      timer = undefined;
      if (!current?.alive) return;
      const { view, adapter } = current;
      try {
        if (adapter.readAheadSize < ADDED_BYTES && adapter.readAhead(STRETCH_BYTES)) {
          timer = setTimeout(loadRest, 0);
          return;
        }
        const at = offsetOf(view.state.doc, adapter.rest);
        // Without the rest in the document (the user removed it) there is nothing left to read.
        const loaded = at >= 0 ? adapter.loadMore(STRETCH_BYTES) : null;
        if (loaded) {
          const tr = view.state.tr.replaceWith(at, at + loaded.rest.nodeSize, loaded.blocks);
          view.dispatch(tr.setMeta('addToHistory', false));
        }
        setPreserved(adapter.preserved);
        if (loaded && adapter.rest) timer = setTimeout(loadRest, 0);
        else setLoading(false);
      } catch {
        // The rest stays as one preserved block, written back as it was.
        setLoading(false);
        showError(OPEN_FAILED);
      }
    };
    const afterChange = (view: EditorView, markdown: string | null) => {
      const next = toolbarState(view.state);
      setToolbar((previous) => (sameToolbar(previous, next) ? previous : next));
      setTooltip(linkAtHead(view, root.current));
      if (markdown !== null && markdown !== last.current) {
        last.current = markdown;
        callbacks.current.onChange(markdown);
      }
    };
    const dispatch = (tr: Transaction) => {
      if (!current?.alive) return;
      const { view, adapter } = current;
      try {
        let markdown: string | null = null;
        if (tr.docChanged) {
          const written = adapter.write(tr.doc);
          markdown = written.markdown;
          if (written.bytes > MAX_MARKDOWN_BYTES) {
            showError(NOTE_FULL);
            return;
          }
        }
        const before = view.state.doc;
        const next = view.state.apply(tr);
        view.updateState(next);
        showError('');
        if (next.doc !== before) markdown = next.doc === tr.doc && markdown !== null ? markdown : adapter.serialize(next.doc);
        afterChange(view, markdown);
      } catch {
        showError(CANNOT_SAVE);
      }
    };
    try {
      const adapter = new RoundTrip(last.current, FIRST_BYTES);
      const state = EditorState.create({
        doc: adapter.doc,
        plugins: editorPlugins({ openNotePicker: (from) => openPicker('note', from, from + 2, true) }),
      });
      const view: EditorView = new EditorView(element, {
        state,
        dispatchTransaction: dispatch,
        ...clearOfToolbar(floatingToolbar.current),
        attributes: {
          class: 'wordgard-content',
          spellcheck: 'true',
          role: 'textbox',
          'aria-label': 'Visual note content',
          'aria-multiline': 'true',
        },
        transformPastedHTML: guard((html: string) => cleanPastedHtml(html), ''),
        handleDOMEvents: {
          mousedown: guard((editor: EditorView, event: MouseEvent) => {
            const target = event.target as HTMLElement;
            if (target.tagName !== 'LI' || target.getAttribute('data-task') !== 'true') return false;
            if (event.clientX >= target.getBoundingClientRect().left + 2) return false;
            event.preventDefault();
            const inside = editor.posAtDOM(target, 0);
            const $pos = editor.state.doc.resolve(inside);
            for (let depth = $pos.depth; depth > 0; depth -= 1) {
              if ($pos.node(depth).type === nodes.list_item && $pos.before(depth) < inside && inside < $pos.after(depth)) {
                const tr = editor.state.tr;
                if (toggleTasks(tr, [$pos.before(depth)])) editor.dispatch(tr);
                break;
              }
            }
            return true;
          }, false),
          click: guard((_editor: EditorView, event: MouseEvent) => {
            const target = event.target as HTMLElement;
            const modified = event.ctrlKey || event.metaKey;
            const wiki = target.closest('.wiki-link');
            if (wiki && modified) {
              event.preventDefault();
              callbacks.current.onLink?.(wiki.getAttribute('data-note') ?? '');
              return true;
            }
            const anchor = target.closest('a');
            if (anchor) {
              event.preventDefault();
              if (modified) openWebLink(anchor.getAttribute('href'));
            }
            return false;
          }, false),
        },
      });
      keepSelectionFromReact(view.dom);
      current = { view, adapter, alive: true };
      live.current = current;
      setPreserved(adapter.preserved);
      setToolbar(toolbarState(view.state));
      setLoading(adapter.rest !== null);
      if (adapter.rest) timer = setTimeout(loadRest, 0);
    } catch {
      showError(OPEN_FAILED);
    }
    return () => {
      clearTimeout(timer);
      if (current) {
        current.alive = false;
        current.view.destroy();
      }
      live.current = null;
      element.replaceChildren();
    };
  }, [rebuild, guard, openPicker, showError]);

  // The toolbar shows only while editing and wraps in a narrow window: its height is followed.
  useEffect(() => {
    const bar = root.current?.querySelector<HTMLElement>('.visual-toolbar');
    if (!toolbarAtBottom || !bar) return;
    const observer = new ResizeObserver(() => {
      floatingToolbar.current = coverOf(bar);
      const current = live.current;
      if (current?.alive) current.view.setProps(clearOfToolbar(floatingToolbar.current));
    });
    observer.observe(bar);
    return () => {
      observer.disconnect();
      floatingToolbar.current = 0;
    };
  }, [toolbarAtBottom]);

  // A text from outside (a sync, a sticky-note edit) rebuilds the editor; the editor's own
  // change coming back does nothing.
  useEffect(() => {
    if (value === last.current) return;
    last.current = value;
    setPicker(null);
    setTooltip(null);
    setRebuild((count) => count + 1);
  }, [value, setPicker]);

  const run = useCallback(
    (action: ToolAction) => {
      const current = live.current;
      if (!current?.alive) return;
      const { view } = current;
      const { from, to } = view.state.selection;
      const commands: Partial<Record<ToolAction, Command>> = {
        paragraph: setTextBlock(nodes.paragraph),
        h1: setTextBlock(nodes.heading, { level: 1 }),
        h2: setTextBlock(nodes.heading, { level: 2 }),
        h3: setTextBlock(nodes.heading, { level: 3 }),
        strong: toggleStrong,
        emphasis: toggleEmphasis,
        strike: toggleStrike,
        code: toggleCode,
        bullet: toggleList(false),
        ordered: toggleList(true),
        checklist: toggleChecklist,
        quote: wrapQuote,
        'code-block': toggleCodeBlock,
        divider: insertDivider,
        table: insertTable,
        'add-row': addRowAfter,
        'add-column': addColumnAfter,
        undo,
        redo,
      };
      guard(() => {
        if (action === 'note-link' || action === 'web-link') {
          openPicker(action === 'note-link' ? 'note' : 'web', from, to, false);
          return;
        }
        commands[action]?.(view.state, view.dispatch);
        view.focus();
      }, undefined)();
    },
    [guard, openPicker],
  );

  const finishPicker = useCallback(
    (result: string | null) => {
      // The editor taking the focus back blurs the picker's input: that second finish is ignored.
      const opened = openPickerRef.current;
      openPickerRef.current = null;
      setPicker(null);
      const current = live.current;
      if (!opened || !current?.alive) return;
      const { view } = current;
      guard(() => {
        const size = view.state.doc.content.size;
        const from = Math.min(opened.from, size);
        const to = Math.min(opened.to, size);
        let cursor = to;
        if (result !== null && opened.kind === 'note') {
          const link = nodes[WIKI_LINK].create({ markdown: wikiLinkFor(result, opened.label) });
          const tr = view.state.tr.replaceWith(from, to, link);
          cursor = from + link.nodeSize;
          view.dispatch(tr);
        } else if (result !== null) {
          const mark = marks.link.create({ href: result });
          if (from === to) {
            view.dispatch(view.state.tr.insertText(result, from).addMark(from, from + result.length, mark));
            cursor = from + result.length;
          } else {
            view.dispatch(view.state.tr.addMark(from, to, mark));
          }
        } else if (opened.typed && view.state.doc.textBetween(from, to) === '[[') {
          view.dispatch(view.state.tr.delete(from, to));
          cursor = from;
        }
        view.focus();
        const end = Math.min(cursor, view.state.doc.content.size);
        view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(end))));
      }, undefined)();
    },
    [guard, setPicker],
  );

  const onClickCapture = (event: ReactMouseEvent<HTMLDivElement>) => {
    const anchor = (event.target as HTMLElement).closest('.wg-tooltip a[href]');
    if (!anchor) return;
    event.preventDefault();
    event.stopPropagation();
    openWebLink(anchor.getAttribute('href'));
  };

  return (
    <div className="visual-editor" ref={root} onClickCapture={onClickCapture}>
      <VisualToolbar state={toolbar} run={run} sourceMode={sourceMode} />
      {preserved > 0 && (
        <p className="visual-hint">
          Special Markdown blocks stay intact.{' '}
          <button type="button" className="text-button" onClick={sourceMode}>
            Edit them in source
          </button>
          .
        </p>
      )}
      {error && (
        <p className="error-message" role="alert">
          {error}{' '}
          <button type="button" className="text-button" onClick={sourceMode}>
            Open source
          </button>
        </p>
      )}
      {picker && <LinkPicker key={`${picker.kind}:${picker.from}`} picker={picker} notes={notes} onFinish={finishPicker} />}
      {tooltip && <LinkTooltip tooltip={tooltip} />}
      <div className="wordgard-host prose" ref={host} aria-busy={loading || undefined} />
    </div>
  );
}
