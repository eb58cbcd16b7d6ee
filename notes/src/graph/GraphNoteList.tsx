// The graph's note list for the keyboard and assistive technology: hidden until focused,
// every node as a button, in pages of 100.

import { X } from 'lucide-react';
import { useState, type RefObject } from 'react';
import { IconButton } from '../ui/IconButton';
import type { Graph } from './graphTypes';

const PAGE = 100;

export interface GraphNoteListProps {
  graph: Graph | null;
  search: RefObject<HTMLInputElement | null>;
  onFocusNode(index: number | null): void;
  onOpen(index: number): void;
  onBack(): void;
}

function entryText(node: Graph['nodes'][number]): string {
  const kind = node.kind === 'missing' ? ' (not written yet)' : node.kind === 'tag' ? ' (tag)' : '';
  return `${node.title}${kind}, ${node.degree} ${node.degree === 1 ? 'link' : 'links'}`;
}

export function GraphNoteList({ graph, search, onFocusNode, onOpen, onBack }: GraphNoteListProps) {
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(0);
  // A new model starts the list again at its first page.
  const [seenGraph, setSeenGraph] = useState(graph);
  if (seenGraph !== graph) {
    setSeenGraph(graph);
    setPage(0);
  }
  const wanted = query.trim().toLocaleLowerCase();
  const matches: number[] = [];
  graph?.nodes.forEach((node, i) => {
    if (node.title.toLocaleLowerCase().includes(wanted)) matches.push(i);
  });
  const pages = Math.max(1, Math.ceil(matches.length / PAGE));
  const current = Math.min(page, pages - 1);
  const shown = matches.slice(current * PAGE, current * PAGE + PAGE);
  const format = (n: number) => n.toLocaleString();

  return (
    <nav
      className="visually-hidden-focusable graph-list"
      aria-label="Notes in graph"
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.stopPropagation();
          event.preventDefault();
          onBack();
        }
      }}
    >
      <div className="graph-list-heading">
        <h3>Notes in graph</h3>
        <IconButton label="Close graph note list" onClick={onBack}>
          <X size={14} />
        </IconButton>
      </div>
      <input
        ref={search}
        type="search"
        className="text-field"
        aria-label="Find a note in graph"
        placeholder="Find a note in graph"
        maxLength={200}
        value={query}
        onChange={(event) => {
          setQuery(event.currentTarget.value);
          setPage(0);
        }}
      />
      <p className="graph-list-count" role="status">
        {matches.length === 0
          ? 'No matching notes'
          : `${format(current * PAGE + 1)}–${format(current * PAGE + shown.length)} of ${format(matches.length)}`}
      </p>
      {pages > 1 && (
        <div className="graph-list-pages">
          <button type="button" aria-label="Previous graph notes" disabled={current === 0} onClick={() => setPage(current - 1)}>
            Previous
          </button>
          <span>{`Page ${current + 1} of ${pages}`}</span>
          <button type="button" aria-label="Next graph notes" disabled={current === pages - 1} onClick={() => setPage(current + 1)}>
            Next
          </button>
        </div>
      )}
      <ul>
        {shown.map((index) => (
          <li key={graph!.nodes[index].id}>
            <button type="button" onFocus={() => onFocusNode(index)} onBlur={() => onFocusNode(null)} onClick={() => onOpen(index)}>
              {entryText(graph!.nodes[index])}
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}
