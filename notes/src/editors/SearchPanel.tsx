// The source editor's find and replace panel, drawn as the find bar of the other views is:
// the find field first (it takes the focus), its count, the steps and the options, then the
// replace field with its two actions. It runs the editor's own search commands.

import {
  closeSearchPanel,
  findNext,
  findPrevious,
  getSearchQuery,
  replaceAll,
  replaceNext,
  SearchQuery,
  setSearchQuery,
} from '@codemirror/search';
import { StateEffect, type EditorState, type SelectionRange, type Text } from '@codemirror/state';
import { runScopeHandlers, type EditorView, type Panel, type ViewUpdate } from '@codemirror/view';
import { CaseSensitive, ChevronDown, ChevronUp, Regex, Replace, Search, WholeWord, X } from 'lucide-react';
import { useDeferredValue, useEffect, useMemo, useRef, type KeyboardEvent } from 'react';
import { createRoot } from 'react-dom/client';
import '../theme/find-bar.css';
import { IconButton } from '../ui/IconButton';

/** Moves the focus to the replace field, once the panel is drawn. */
export const focusReplaceField = StateEffect.define<null>();

/** As many matches as the count shows, like the find bar's. */
const MAX_COUNTED = 1_000;

type QueryOptions = ConstructorParameters<typeof SearchQuery>[0];

function optionsOf(query: SearchQuery): QueryOptions {
  const { search, caseSensitive, literal, regexp, replace, wholeWord } = query;
  return { search, caseSensitive, literal, regexp, replace, wholeWord };
}

/** The count shown beside the find field: where the selected match stands among the matches. */
export function matchCount(query: SearchQuery, doc: Text, selection: SelectionRange): string {
  if (query.search === '') return '';
  if (!query.valid) return 'Not a valid pattern';
  const cursor = query.getCursor(doc);
  let total = 0;
  let current = 0;
  for (let next = cursor.next(); !next.done && total < MAX_COUNTED; next = cursor.next()) {
    total += 1;
    if (next.value.from === selection.from && next.value.to === selection.to) current = total;
  }
  if (total === 0) return 'No matches';
  if (current > 0) return `${current} of ${total}`;
  return `${total} ${total === 1 ? 'match' : 'matches'}`;
}

interface SearchPanelProps {
  view: EditorView;
  state: EditorState;
  /** Counts the requests to focus the replace field. */
  replaceRequests: number;
}

function SearchPanelBody({ view, state, replaceRequests }: SearchPanelProps) {
  const query = getSearchQuery(state);
  const findField = useRef<HTMLInputElement>(null);
  const replaceField = useRef<HTMLInputElement>(null);
  // The count follows typing in the note in a render of its own.
  const counted = useDeferredValue(state);
  const count = useMemo(() => matchCount(getSearchQuery(counted), counted.doc, counted.selection.main), [counted]);

  useEffect(() => {
    const field = replaceRequests > 0 ? replaceField.current : findField.current;
    field?.focus();
    field?.select();
  }, [replaceRequests]);

  // The fields show the query, also one set from outside (the find bar's "Replace…").
  useEffect(() => {
    if (findField.current && findField.current.value !== query.search) findField.current.value = query.search;
    if (replaceField.current && replaceField.current.value !== query.replace) replaceField.current.value = query.replace;
  }, [query]);

  const change = (changes: Partial<QueryOptions>) => {
    const next = new SearchQuery({ ...optionsOf(query), ...changes });
    if (!next.eq(query)) view.dispatch({ effects: setSearchQuery.of(next) });
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // Escape, Ctrl+F, F3 and Ctrl+G, as in the editor.
    if (runScopeHandlers(view, event.nativeEvent, 'search-panel')) {
      event.preventDefault();
      event.stopPropagation();
    } else if (event.key === 'Enter' && event.target === findField.current) {
      event.preventDefault();
      (event.shiftKey ? findPrevious : findNext)(view);
    } else if (event.key === 'Enter' && event.target === replaceField.current) {
      event.preventDefault();
      replaceNext(view);
    }
  };
  const none = !query.valid;
  return (
    <div className="find-bar source-find" role="search" aria-label="Find and replace in note" onKeyDown={onKeyDown}>
      <div className="source-find-row">
        <Search size={15} />
        <input
          ref={findField}
          main-field="true"
          name="search"
          placeholder="Find in note"
          aria-label="Find in note"
          defaultValue={query.search}
          onChange={(event) => change({ search: event.target.value })}
        />
        <span className="find-count" aria-live="polite">
          {count}
        </span>
        <IconButton label="Match case" active={query.caseSensitive} onClick={() => change({ caseSensitive: !query.caseSensitive })}>
          <CaseSensitive size={16} />
        </IconButton>
        <IconButton label="Whole word" active={query.wholeWord} onClick={() => change({ wholeWord: !query.wholeWord })}>
          <WholeWord size={16} />
        </IconButton>
        <IconButton label="Regular expression" active={query.regexp} onClick={() => change({ regexp: !query.regexp })}>
          <Regex size={16} />
        </IconButton>
        <IconButton label="Previous match" tooltip="Previous match (Shift Enter)" disabled={none} onClick={() => findPrevious(view)}>
          <ChevronUp size={16} />
        </IconButton>
        <IconButton label="Next match" tooltip="Next match (Enter)" disabled={none} onClick={() => findNext(view)}>
          <ChevronDown size={16} />
        </IconButton>
        <IconButton label="Close find" tooltip="Close (Esc)" onClick={() => closeSearchPanel(view)}>
          <X size={16} />
        </IconButton>
      </div>
      <div className="source-find-row">
        <Replace size={15} />
        <input
          ref={replaceField}
          name="replace"
          placeholder="Replace with"
          aria-label="Replace with"
          defaultValue={query.replace}
          onChange={(event) => change({ replace: event.target.value })}
        />
        <button type="button" className="find-replace" disabled={none} onClick={() => replaceNext(view)}>
          Replace
        </button>
        <button type="button" className="find-replace" disabled={none} onClick={() => replaceAll(view)}>
          Replace all
        </button>
      </div>
    </div>
  );
}

/** The panel for the editor's search configuration (`search({ createPanel })`). */
export function createSearchPanel(view: EditorView): Panel {
  const dom = document.createElement('div');
  const root = createRoot(dom);
  let replaceRequests = 0;
  const draw = (state: EditorState) => root.render(<SearchPanelBody view={view} state={state} replaceRequests={replaceRequests} />);
  return {
    dom,
    top: true,
    mount: () => draw(view.state),
    update(update: ViewUpdate) {
      const asked = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(focusReplaceField)));
      if (asked) replaceRequests += 1;
      const queryChanged = getSearchQuery(update.state) !== getSearchQuery(update.startState);
      if (asked || queryChanged || update.docChanged || update.selectionSet) draw(update.state);
    },
    // The panel may go while React commits (the editor unmounting): its root goes after that.
    destroy: () => queueMicrotask(() => root.unmount()),
  };
}
