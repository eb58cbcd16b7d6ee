// The "Read" mode of a note: its Markdown rendered with GFM, callouts, wiki links, tags,
// task boxes and diagrams. It never changes the note; navigation and ticking a task are
// requests to the caller.

import type { Element, ElementContent } from 'hast';
import type { Root } from 'mdast';
import { ChevronRight, FileText } from 'lucide-react';
import { Children, isValidElement, memo, useCallback, useEffect, useMemo, useState, type ReactElement, type ReactNode } from 'react';
import Markdown, { defaultUrlTransform, type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import '../theme/read-view.css';
import { closedAtEnd } from '../lib/markdownCuts';
import { headingSlug } from '../lib/slug';
import type { Note } from '../model/types';
import { calloutType } from '../model/callouts';
import { CALLOUT_ICONS } from './calloutIcons';
import { DiagramBlock } from './DiagramBlock';
import { decodeTarget, isInternalAddress, NOTE_PREFIX, TAG_PREFIX } from './internalLinks';
import { TagButton, WikiLinkButton } from './LinkButtons';
import { ListItemOffset, ReadContext, type ReadContextValue } from './readContext';
import { planComplete, planStretches } from './readStretches';
import { remarkCallouts, remarkTags, remarkWikiLinks } from './remarkPlugins';
import { TaskBox } from './TaskBox';

export interface ReadViewProps {
  body: string;
  notes?: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
}

const PLUGINS = [remarkGfm, remarkCallouts, remarkWikiLinks, remarkTags];
const NO_NOTES: readonly Note[] = [];

function urlTransform(url: string): string {
  return isInternalAddress(url) ? url : defaultUrlTransform(url);
}

function textOf(node: ElementContent | Element): string {
  if (node.type === 'text') return node.value;
  if (node.type === 'element') return node.children.map(textOf).join('');
  return '';
}

function Heading({ node, level, children }: { node?: Element; level: 1 | 2 | 3; children?: ReactNode }) {
  const Tag = `h${level}` as const;
  return <Tag id={node ? headingSlug(textOf(node)) : undefined}>{children}</Tag>;
}

function Callout({ node, children }: { node?: Element; children?: ReactNode }) {
  const written = String(node?.properties.dataCalloutType ?? 'note');
  const fold = String(node?.properties.dataCalloutFold ?? '');
  const type = calloutType(written);
  const Icon = CALLOUT_ICONS[type] ?? FileText;
  const [title, ...body] = Children.toArray(children).filter(isValidElement);
  const heading = (
    <>
      <Icon size={19} aria-hidden="true" />
      {title}
    </>
  );
  const classes = `callout callout-${type}`;
  if (fold === '+' || fold === '-') {
    return (
      <details className={classes} data-callout={written} open={fold === '+'}>
        <summary className="callout-heading">
          {heading}
          <ChevronRight size={18} className="callout-chevron" aria-hidden="true" />
        </summary>
        {body}
      </details>
    );
  }
  return (
    <aside className={classes} data-callout={written}>
      <div className="callout-heading">{heading}</div>
      {body}
    </aside>
  );
}

function codeOf(node: Element | undefined): Element | undefined {
  const first = node?.children.find((child) => child.type === 'element');
  return first?.type === 'element' && first.tagName === 'code' ? first : undefined;
}

const COMPONENTS: Components = {
  blockquote: ({ node, children }) =>
    node?.properties.dataCalloutType !== undefined ? <Callout node={node}>{children}</Callout> : <blockquote>{children}</blockquote>,
  pre: ({ node, children }) => {
    const code = codeOf(node);
    const classes = code?.properties.className;
    if (Array.isArray(classes) && classes.includes('language-mermaid')) {
      return <DiagramBlock source={textOf(code!).replace(/\n$/, '')} />;
    }
    return <pre>{children}</pre>;
  },
  a: ({ href, children }) => {
    const url = href ?? '';
    if (url.startsWith(NOTE_PREFIX)) {
      return <WikiLinkButton target={decodeTarget(url.slice(NOTE_PREFIX.length))}>{children}</WikiLinkButton>;
    }
    if (url.startsWith(TAG_PREFIX)) return <TagButton tag={decodeTarget(url.slice(TAG_PREFIX.length))} />;
    return (
      <a href={url} target="_blank" rel="noopener noreferrer">
        {children}
      </a>
    );
  },
  li: ({ node, className, children }) => (
    <li className={className}>
      <ListItemOffset.Provider value={node?.position?.start.offset ?? null}>{children}</ListItemOffset.Provider>
    </li>
  ),
  input: ({ type, checked }) => (type === 'checkbox' ? <TaskBox checked={checked === true} /> : null),
  h1: ({ node, children }) => (
    <Heading node={node} level={1}>
      {children}
    </Heading>
  ),
  h2: ({ node, children }) => (
    <Heading node={node} level={2}>
      {children}
    </Heading>
  ),
  h3: ({ node, children }) => (
    <Heading node={node} level={3}>
      {children}
    </Heading>
  ),
  img: ({ src, alt }) => (
    <a href={typeof src === 'string' ? src : ''} target="_blank" rel="noopener noreferrer">
      {alt || 'Image attachment'}
    </a>
  ),
};

/** A leading byte-order mark is not Markdown: it is parsed away and its length added back to offsets. */
function splitMark(body: string): { prefix: number; text: string } {
  return body.startsWith('\uFEFF') ? { prefix: 1, text: body.slice(1) } : { prefix: 0, text: body };
}

/** A stretch's Markdown rendered, and whether its last block is closed at its end. */
export function readStretch(source: string): { rendered: ReactElement; closed: boolean } {
  const end = { closed: true };
  const seeEnd = () => (tree: Root) => {
    const last = tree.children.at(-1);
    // HTML shows as its text, which runs on into the HTML of the next stretch as one line.
    end.closed = last?.type !== 'html' && closedAtEnd(source, last);
  };
  // Called rather than rendered as an element, so that what the parse learns is known at once.
  const rendered = Markdown({ children: source, remarkPlugins: [seeEnd, ...PLUGINS], components: COMPONENTS, urlTransform });
  return { rendered, closed: end.closed };
}

interface StretchProps {
  /** The Markdown of this stretch alone. */
  source: string;
  /** Where the stretch starts in the whole body, byte-order mark included. */
  offset: number;
  body: string;
  notes: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
  /** Told, once the stretch is read, whether its last block is closed at its end. */
  read(source: string, closed: boolean): void;
}

/**
 * One stretch of the note, read on its own: a new body reads again only the stretches whose
 * text changed, and the renderers inside see offsets in the whole body through the context.
 */
export const Stretch = memo(function Stretch({ source, offset, body, notes, onLink, onTag, onToggleTask, read }: StretchProps) {
  const { rendered, closed } = useMemo(() => readStretch(source), [source]);
  useEffect(() => read(source, closed), [read, source, closed]);
  const context: ReadContextValue = useMemo(
    () => ({ body, prefix: offset, notes, onLink, onTag, onToggleTask }),
    [body, offset, notes, onLink, onTag, onToggleTask],
  );
  return (
    <div className="read-stretch">
      <ReadContext.Provider value={context}>{rendered}</ReadContext.Provider>
    </div>
  );
});

const NOTHING_READ: ReadonlyMap<string, boolean> = new Map();

export const ReadView = memo(function ReadView({ body, notes = NO_NOTES, onLink, onTag, onToggleTask }: ReadViewProps) {
  const { prefix, text } = splitMark(body);
  // Whether each stretch read so far ends with a closed block, by its text.
  const [closed, setClosed] = useState(NOTHING_READ);
  const read = useCallback(
    (source: string, isClosed: boolean) =>
      setClosed((known) => (known.get(source) === isClosed ? known : new Map(known).set(source, isClosed))),
    [],
  );
  // How far the shown stretches reach: a new body (a ticked task) keeps at least that much shown,
  // so the page does not shrink under the reader.
  const [reach, setReach] = useState(0);
  const stretches = useMemo(() => planStretches(text, reach, closed), [text, reach, closed]);
  const shownEnd = stretches.at(-1)?.to ?? 0;
  const complete = planComplete(text, stretches, closed);
  const allRead = stretches.every((stretch) => closed.has(stretch.source));

  useEffect(() => {
    if (complete || !allRead) return;
    // The next stretch, between the user's input.
    const timer = setTimeout(() => setReach((current) => Math.max(current, shownEnd + 1)), 0);
    return () => clearTimeout(timer);
  }, [complete, allRead, shownEnd]);

  return (
    <div className="prose" data-shown={complete ? 'all' : 'part'}>
      {stretches.map((stretch) => (
        <Stretch
          key={stretch.from}
          source={stretch.source}
          offset={prefix + stretch.from}
          body={body}
          notes={notes}
          onLink={onLink}
          onTag={onTag}
          onToggleTask={onToggleTask}
          read={read}
        />
      ))}
    </div>
  );
});
