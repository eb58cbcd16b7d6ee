// The "Read" mode of a note: its Markdown rendered with GFM, callouts, wiki links, tags,
// task boxes and diagrams. It never changes the note; navigation and ticking a task are
// requests to the caller.

import type { Element, ElementContent } from 'hast';
import { ChevronRight, FileText } from 'lucide-react';
import { Children, isValidElement, memo, useMemo, type ReactNode } from 'react';
import Markdown, { defaultUrlTransform, type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import '../theme/read-view.css';
import { headingSlug } from '../lib/slug';
import type { Note } from '../model/types';
import { calloutType } from './callouts';
import { CALLOUT_ICONS } from './calloutIcons';
import { DiagramBlock } from './DiagramBlock';
import { decodeTarget, isInternalAddress, NOTE_PREFIX, TAG_PREFIX } from './internalLinks';
import { TagButton, WikiLinkButton } from './LinkButtons';
import { ListItemOffset, ReadContext, type ReadContextValue } from './readContext';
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
    node?.properties.dataCalloutType !== undefined ? (
      <Callout node={node}>{children}</Callout>
    ) : (
      <blockquote>{children}</blockquote>
    ),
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
  h1: ({ node, children }) => <Heading node={node} level={1}>{children}</Heading>,
  h2: ({ node, children }) => <Heading node={node} level={2}>{children}</Heading>,
  h3: ({ node, children }) => <Heading node={node} level={3}>{children}</Heading>,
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

export const ReadView = memo(function ReadView({ body, notes = NO_NOTES, onLink, onTag, onToggleTask }: ReadViewProps) {
  const { prefix, text } = splitMark(body);
  const context: ReadContextValue = useMemo(
    () => ({ body, prefix, notes, onLink, onTag, onToggleTask }),
    [body, prefix, notes, onLink, onTag, onToggleTask],
  );
  const rendered = useMemo(
    () => (
      <Markdown remarkPlugins={PLUGINS} components={COMPONENTS} urlTransform={urlTransform}>
        {text}
      </Markdown>
    ),
    [text],
  );
  return (
    <ReadContext.Provider value={context}>
      <div className="prose">{rendered}</div>
    </ReadContext.Provider>
  );
});
