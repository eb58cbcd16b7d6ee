// The in-note find bar of the Read and Visual views: finds a text in the note's rendered
// content, counts and steps through the matches and marks them with named highlights.

import { ChevronDown, ChevronUp, Replace, Search, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import '../theme/find-bar.css';
import { IconButton } from '../ui/IconButton';
import { findHighlights, type FindHighlights } from './findHighlights';
import { findRanges } from './findRanges';

interface FindBarProps {
  root: RefObject<HTMLElement | null>;
  body: string;
  /** Anything else that re-renders the content in place, such as the note's view. */
  renders: string;
  canReplace: boolean;
  replace(query: string): void;
  close(): void;
}

/** Opens every collapsed callout between the node and the root, so the match can be seen. */
function openCallouts(node: Node, root: HTMLElement) {
  for (let element = node.parentElement; element && element !== root; element = element.parentElement) {
    if (element instanceof HTMLDetailsElement && element.classList.contains('callout')) element.open = true;
  }
}

export function FindBar({ root, body, renders, canReplace, replace, close }: FindBarProps) {
  const [query, setQuery] = useState('');
  const [matches, setMatches] = useState<StaticRange[]>([]);
  // The query the matches were found for: until a new search has run, the count keeps
  // describing the last one instead of claiming "No matches" for a query not yet searched.
  const [searched, setSearched] = useState('');
  const [index, setIndex] = useState(0);
  const input = useRef<HTMLInputElement | null>(null);

  const highlights = useRef<FindHighlights | null>(null);
  // Content that arrives after the search (the rest of a long note, read in stretches) is
  // searched too; each arrival counts one more growth.
  const [growth, grow] = useReducer((count: number) => count + 1, 0);
  useEffect(() => {
    const element = root.current;
    if (!element) return;
    const observer = new MutationObserver((records) => {
      if (records.some((record) => record.target instanceof Element && record.target.classList.contains('prose'))) grow();
    });
    observer.observe(element, { childList: true, subtree: true });
    return () => observer.disconnect();
  }, [root]);
  // What the last search looked for: a search of grown content keeps the current match.
  const searchedFor = useRef({ query: '', body: '', renders: '' });
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  useLayoutEffect(() => {
    highlights.current = findHighlights();
    return () => {
      highlights.current?.dispose();
      highlights.current = null;
    };
  }, []);

  // After the content has rendered again; a newer change cancels a pending search. The timer
  // is started while the change is committed, not in a passive effect: those run only after
  // the browser has painted, which would hold every search back by a whole frame.
  useLayoutEffect(() => {
    const timer = window.setTimeout(() => {
      const found = root.current ? findRanges(root.current, query) : [];
      const last = searchedFor.current;
      const grown = last.query === query && last.body === body && last.renders === renders;
      searchedFor.current = { query, body, renders };
      // The count and the highlights follow in this same task rather than after a frame.
      flushSync(() => {
        setMatches(found);
        setSearched(query);
        setIndex((current) => (grown && current < found.length ? current : 0));
      });
    }, 0);
    return () => window.clearTimeout(timer);
  }, [query, body, renders, root, growth]);

  // The match last scrolled to: content growing below it must not pull the reader back to it.
  const scrolledTo = useRef<{ node: Node; offset: number } | null>(null);
  useLayoutEffect(() => {
    const current = matches[index];
    highlights.current?.show(matches, index);
    if (!current || !root.current) return;
    const last = scrolledTo.current;
    if (last && last.node === current.startContainer && last.offset === current.startOffset) return;
    scrolledTo.current = { node: current.startContainer, offset: current.startOffset };
    openCallouts(current.startContainer, root.current);
    // Scrolled just before the next frame, whose layout it then shares, instead of forcing a
    // layout of the whole note now.
    const frame = window.requestAnimationFrame(() => {
      if (current.startContainer.isConnected) current.startContainer.parentElement?.scrollIntoView({ block: 'center' });
      highlights.current?.fitToScreen();
    });
    return () => window.cancelAnimationFrame(frame);
  }, [matches, index, root]);

  // Marks the matches that scrolling brings into view, once per frame.
  useEffect(() => {
    let frame = 0;
    const scrolled = () => {
      frame ||= window.requestAnimationFrame(() => {
        frame = 0;
        highlights.current?.fitToScreen();
      });
    };
    document.addEventListener('scroll', scrolled, { capture: true, passive: true });
    return () => {
      document.removeEventListener('scroll', scrolled, { capture: true });
      window.cancelAnimationFrame(frame);
    };
  }, []);

  const step = (by: number) => {
    if (matches.length > 0) setIndex((current) => (current + by + matches.length) % matches.length);
  };
  const none = matches.length === 0;
  const count = query === '' || searched === '' ? '' : none ? 'No matches' : `${index + 1} of ${matches.length}`;
  return (
    <div className="find-bar" role="search" aria-label="Find in note">
      <Search size={15} />
      <input
        ref={input}
        placeholder="Find in note"
        aria-label="Find in note"
        maxLength={200}
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        onKeyDown={(event) => {
          if (event.key === 'Enter') {
            event.preventDefault();
            step(event.shiftKey ? -1 : 1);
          } else if (event.key === 'Escape') {
            event.preventDefault();
            event.stopPropagation();
            close();
          }
        }}
      />
      <span className="find-count" aria-live="polite">
        {count}
      </span>
      <IconButton label="Previous match" tooltip="Previous match (Shift Enter)" disabled={none} onClick={() => step(-1)}>
        <ChevronUp size={16} />
      </IconButton>
      <IconButton label="Next match" tooltip="Next match (Enter)" disabled={none} onClick={() => step(1)}>
        <ChevronDown size={16} />
      </IconButton>
      {canReplace && (
        <button type="button" className="find-replace" title="Replace in Write mode (Ctrl H)" onClick={() => replace(query)}>
          <Replace size={14} />
          Replace…
        </button>
      )}
      <IconButton label="Close find" tooltip="Close (Esc)" onClick={close}>
        <X size={16} />
      </IconButton>
    </div>
  );
}
