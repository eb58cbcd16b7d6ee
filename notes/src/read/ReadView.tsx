// The "Read" mode of a note: its Markdown rendered with GFM, callouts, wiki links, tags,
// task boxes and diagrams. It never changes the note; navigation and ticking a task are
// requests to the caller.

import type { Element, ElementContent, Root as HastRoot } from 'hast';
import { toJsxRuntime, type Components as TreeComponents } from 'hast-util-to-jsx-runtime';
import { ChevronRight, FileText } from 'lucide-react';
import { Children, isValidElement, memo, useEffect, useMemo, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import type { Components } from 'react-markdown';
import '../theme/read-view.css';
import { headingSlug } from '../lib/slug';
import type { Note } from '../model/types';
import { calloutType } from '../model/callouts';
import { CALLOUT_ICONS } from './calloutIcons';
import { DiagramBlock } from './DiagramBlock';
import { decodeTarget, NOTE_PREFIX, TAG_PREFIX } from './internalLinks';
import { TagButton, WikiLinkButton } from './LinkButtons';
import { ListItemOffset, ReadContext, type ReadContextValue } from './readContext';
import { addRead, showText, shownEnd } from './readStretches';
import { stretchReader, type StretchRead, type StretchReader } from './stretchReader';
import { TaskBox } from './TaskBox';

export interface ReadViewProps {
  body: string;
  notes?: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
}

const NO_NOTES: readonly Note[] = [];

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

export const COMPONENTS: Components = {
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

/** A tree read by `readTree` as React elements, the renderers above in place of their tags. */
export function renderTree(tree: HastRoot): ReactElement {
  return toJsxRuntime(tree, {
    Fragment,
    components: COMPONENTS as Partial<TreeComponents>,
    ignoreInvalidStyle: true,
    jsx,
    jsxs,
    passKeys: true,
    passNode: true,
  });
}

/** A leading byte-order mark is not Markdown: it is parsed away and its length added back to offsets. */
function splitMark(body: string): { prefix: number; text: string } {
  return body.startsWith('\uFEFF') ? { prefix: 1, text: body.slice(1) } : { prefix: 0, text: body };
}

const BREAKS = new Set(['h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'hr']);

/** Whether the stretch opens with a heading or a rule, whose margin then stands alone between it and the one before. */
function opensWithBreak(tree: HastRoot): boolean {
  const first = tree.children.find((child) => child.type === 'element');
  return first?.type === 'element' && BREAKS.has(first.tagName);
}

interface StretchProps {
  /** The stretch's Markdown, read on its own. */
  tree: HastRoot;
  /** Whether the next stretch opens with a heading or a rule. */
  beforeHeading?: boolean;
  /** Where the stretch starts in the whole body, byte-order mark included. */
  offset: number;
  body: string;
  notes: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
}

/**
 * One stretch of the note: adding a stretch renders only that one, and a new body renders
 * again only the stretches whose text changed; the renderers inside see offsets in the whole
 * body through the context.
 */
export const Stretch = memo(function Stretch({ tree, beforeHeading, offset, body, notes, onLink, onTag, onToggleTask }: StretchProps) {
  const rendered = useMemo(() => renderTree(tree), [tree]);
  const context: ReadContextValue = useMemo(
    () => ({ body, prefix: offset, notes, onLink, onTag, onToggleTask }),
    [body, offset, notes, onLink, onTag, onToggleTask],
  );
  return (
    <div className={beforeHeading ? 'read-stretch before-heading' : 'read-stretch'}>
      <ReadContext.Provider value={context}>{rendered}</ReadContext.Provider>
    </div>
  );
});

const makeWorker = () => new Worker(new URL('./read.worker.ts', import.meta.url), { type: 'module' });

export const ReadView = memo(function ReadView({ body, notes = NO_NOTES, onLink, onTag, onToggleTask }: ReadViewProps) {
  const { prefix, text } = splitMark(body);
  const [stored, setShown] = useState(() => showText(text, null));
  // A new text is shown at once, in the same render.
  let shown = stored;
  if (stored.text !== text) {
    shown = showText(text, stored);
    setShown(shown);
  }
  const complete = shownEnd(shown) >= text.length;

  const reader = useRef<StretchReader | null>(null);
  useEffect(() => {
    // Stretches read meanwhile are added together, one render for all that arrived.
    let arrived: StretchRead[] = [];
    let timer: ReturnType<typeof setTimeout> | undefined;
    const add = () => {
      const reads = arrived;
      arrived = [];
      setShown((current) => addRead(current, reads));
    };
    const opened = stretchReader((read) => {
      arrived.push(read);
      if (arrived.length === 1) timer = setTimeout(add, 0);
    }, makeWorker);
    reader.current = opened;
    return () => {
      clearTimeout(timer);
      opened.rest();
      reader.current = null;
    };
  }, []);

  const { generation } = shown;
  const from = shownEnd(shown);
  useEffect(() => {
    // Asked once per text, from where it was shown at once; a text shown whole lets the reader
    // rest. Within a text, stretches are only added, so `complete` turns true at most once.
    if (complete) reader.current?.rest();
    else reader.current?.read({ generation, text, from });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the text and its start are the generation's
  }, [generation, complete]);

  return (
    <div className="prose" data-shown={complete ? 'all' : 'part'}>
      {shown.parts.map((part, index) => (
        <Stretch
          key={part.from}
          tree={part.tree}
          beforeHeading={index + 1 < shown.parts.length && opensWithBreak(shown.parts[index + 1].tree)}
          offset={prefix + part.from}
          body={body}
          notes={notes}
          onLink={onLink}
          onTag={onTag}
          onToggleTask={onToggleTask}
        />
      ))}
    </div>
  );
});
