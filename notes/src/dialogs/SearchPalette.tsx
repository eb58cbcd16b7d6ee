// "Find a thought": the filter text as a combobox over the first 20 matching notes, with a
// preview of the active one quoting where the query occurs.

import { ArrowRight, FileText } from 'lucide-react';
import { memo, useMemo, useState } from 'react';
import { cutUnits } from '../lib/cutUnits';
import { noteExcerpt } from '../model/noteText';
import type { Note } from '../model/types';
import type { SearchValues } from './dialogHostTypes';
import { createPaletteSearch, snippets } from './paletteSearch';

export interface SearchPaletteProps extends SearchValues {
  live: readonly Note[];
  active: number;
  setActive(index: number): void;
}

function editedDate(time: number): string {
  return new Date(time).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' });
}

export function SearchPalette({ live, query, changeQuery, active: stored, setActive, choose }: SearchPaletteProps) {
  const [search] = useState(createPaletteSearch);
  const results = useMemo(() => search(live, query), [search, live, query]);
  const active = Math.min(stored, results.length - 1);
  const shown = active >= 0 ? results[active] : undefined;

  const onKeyDown = (event: React.KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (results.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      const next = (active + step + results.length) % results.length;
      setActive(next);
      document.getElementById(`search-result-${next}`)?.scrollIntoView({ block: 'nearest' });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (shown) choose(shown.id);
    }
  };

  return (
    <>
      <input
        className="palette-search"
        data-autofocus
        placeholder="Search across your notes…"
        aria-label="Search all notes"
        role="combobox"
        aria-expanded={results.length > 0}
        aria-controls="search-results"
        aria-activedescendant={results.length > 0 ? `search-result-${active}` : undefined}
        value={query}
        onChange={(event) => {
          changeQuery(event.target.value);
          setActive(0);
        }}
        onKeyDown={onKeyDown}
      />
      <div className="palette-body">
        <div className="palette-results" id="search-results" role="listbox" aria-label="Matching notes">
          {results.length === 0 && <p className="empty-search">No notes found. Try another word.</p>}
          {/* Keyed by place: a key that changes the results rewrites the rows it changes instead of building new ones. */}
          {results.map((note, index) => (
            <ResultRow key={index} note={note} index={index} active={index === active} setActive={setActive} choose={choose} />
          ))}
        </div>
        {shown && <PalettePreview note={shown} query={query} />}
      </div>
      <div className="palette-footer">
        <span>
          <kbd>↑</kbd>
          <kbd>↓</kbd> to choose · <kbd>Enter</kbd> to open
        </span>
        <span>
          <kbd>Esc</kbd> to close
        </span>
      </div>
    </>
  );
}

interface ResultRowProps {
  note: Note;
  index: number;
  active: boolean;
  setActive(index: number): void;
  choose(id: string): void;
}

/** One result; it renders again only when its note or whether it is active changes. */
const ResultRow = memo(function ResultRow({ note, index, active, setActive, choose }: ResultRowProps) {
  return (
    <button
      type="button"
      id={`search-result-${index}`}
      role="option"
      aria-selected={active}
      tabIndex={-1}
      className={active ? 'active' : undefined}
      onMouseMove={() => {
        if (!active) setActive(index);
      }}
      onClick={() => choose(note.id)}
    >
      <FileText size={18} />
      <span>
        <strong>{note.title}</strong>
        <small>
          {note.folder} · {cutUnits(noteExcerpt(note, 66), 65)}
        </small>
      </span>
      <ArrowRight size={15} />
    </button>
  );
});

function PalettePreview({ note, query }: { note: Note; query: string }) {
  const parts = useMemo(() => snippets(note.body, query), [note.body, query]);
  return (
    <div className="palette-preview" aria-live="polite" aria-label="Preview">
      <strong>{note.title}</strong>
      <small>
        {note.folder} · Edited {editedDate(note.updatedAt)}
      </small>
      {note.body.trim() === '' ? (
        <p className="empty-preview">This note is empty.</p>
      ) : (
        parts.map((part, index) => (
          <p key={index}>
            {part.before}
            {part.match !== '' && <mark>{part.match}</mark>}
            {part.after}
          </p>
        ))
      )}
    </div>
  );
}
