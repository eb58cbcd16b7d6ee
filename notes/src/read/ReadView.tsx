// The "Read" mode of a note: its Markdown rendered with GFM, callouts, wiki links, tags,
// task boxes and diagrams. It never changes the note; navigation and ticking a task are
// requests to the caller.

import type { Root as HastRoot } from 'hast';
import { toJsxRuntime, type Components as TreeComponents } from 'hast-util-to-jsx-runtime';
import { ChevronRight, FileText } from 'lucide-react';
import {
  Children,
  isValidElement,
  memo,
  useContext,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactElement,
  type ReactNode,
} from 'react';
import { Fragment, jsx, jsxs } from 'react/jsx-runtime';
import type { Components } from 'react-markdown';
import '../theme/read-view.css';
import type { Note } from '../model/types';
import { calloutType } from '../model/callouts';
import { CALLOUT_ICONS } from './calloutIcons';
import { DiagramBlock } from './DiagramBlock';
import { diagramQueue, DiagramQueueContext } from './diagramQueue';
import { decodeTarget, NOTE_PREFIX, TAG_PREFIX } from './internalLinks';
import { TagButton, WikiLinkButton } from './LinkButtons';
import { FillingContext, ListItemOffset, ReadContext, type ReadContextValue } from './readContext';
import { addRead, showText, shownEnd } from './readStretches';
import { LIST_ITEM_OFFSET_PROP } from './readTree';
import { StaticStretch, useStaticStretches } from './StaticStretch';
import { startReadWorker, type ReadWorkers } from './readWorkers';
import { stretchReader, type StretchRead, type StretchReader } from './stretchReader';
import { TaskBox } from './TaskBox';

export interface ReadViewProps {
  body: string;
  notes?: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
  /** Workers kept from note to note; without them each long note starts its own. */
  workers?: ReadWorkers;
}

const NO_NOTES: readonly Note[] = [];

/** Characters of a note shown as written while its first stretch, too long to parse on the page, is read. */
const PREVIEW_CHARACTERS = 4_000;

/** The start of `text` up to about `PREVIEW_CHARACTERS`, ending at a line's end where one is near. */
function previewOf(text: string): string {
  if (text.length <= PREVIEW_CHARACTERS) return text;
  const line = text.lastIndexOf('\n', PREVIEW_CHARACTERS);
  let end = line > PREVIEW_CHARACTERS / 2 ? line : PREVIEW_CHARACTERS;
  // Never between the two halves of a character.
  if (/[\uDC00-\uDFFF]/.test(text[end])) end -= 1;
  return text.slice(0, end);
}

function Callout({ written, fold, children }: { written: string; fold: string; children?: ReactNode }) {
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

/** The text of a fenced block's code element, as rendered. */
function codeText(code: ReactNode): string {
  const text = isValidElement<{ children?: ReactNode }>(code) ? code.props.children : undefined;
  return typeof text === 'string' ? text : Children.toArray(text).join('');
}

export const COMPONENTS: Components = {
  blockquote: (props) => {
    const { children } = props;
    const written = (props as Record<string, unknown>)['data-callout-type'];
    if (written === undefined) return <blockquote>{children}</blockquote>;
    const fold = (props as Record<string, unknown>)['data-callout-fold'];
    return (
      <Callout written={String(written)} fold={String(fold ?? '')}>
        {children}
      </Callout>
    );
  },
  pre: ({ children }) => {
    const code = Children.toArray(children).find(isValidElement);
    const classes = isValidElement<{ className?: string }>(code) ? (code.props.className ?? '').split(' ') : [];
    if (classes.includes('language-mermaid')) return <DiagramBlock source={codeText(code).replace(/\n$/, '')} />;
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
  li: (props) => {
    const offset = (props as Record<string, unknown>)[LIST_ITEM_OFFSET_PROP];
    return (
      <li className={props.className}>
        <ListItemOffset.Provider value={typeof offset === 'number' ? offset : null}>{props.children}</ListItemOffset.Provider>
      </li>
    );
  },
  input: ({ type, checked }) => (type === 'checkbox' ? <TaskBox checked={checked === true} /> : null),
  img: ({ src, alt }) => (
    <a href={typeof src === 'string' ? src : ''} target="_blank" rel="noopener noreferrer">
      {alt || 'Image attachment'}
    </a>
  ),
};

/**
 * Top-level blocks of a stretch put on the page in one turn: a stretch with no blank line can
 * hold thousands (a list of steps, each with its diagram), which the engine takes seconds to
 * insert and lay out at once.
 */
export const PIECE_BLOCKS = 200;

/** A long stretch's blocks a piece a turn, each piece laid out only near the screen. */
function TreePieces({ pieces }: { pieces: readonly HastRoot[] }) {
  const [count, setCount] = useState(1);
  const onFilling = useContext(FillingContext);
  const filling = useRef(false);
  // Before the first piece paints: the view must not tell itself whole meanwhile.
  useLayoutEffect(() => {
    filling.current = true;
    onFilling?.(true);
    return () => {
      if (filling.current) onFilling?.(false);
      filling.current = false;
    };
  }, [pieces, onFilling]);
  useEffect(() => {
    if (count >= pieces.length) {
      if (filling.current) onFilling?.(false);
      filling.current = false;
      return;
    }
    const channel = new MessageChannel();
    channel.port1.onmessage = () => setCount((shown) => shown + 1);
    channel.port2.postMessage(null);
    return () => channel.port1.close();
  }, [count, pieces.length, onFilling]);
  return (
    <>
      {pieces.slice(0, count).map((piece, index) => (
        <div className="read-piece" key={index}>
          {renderWhole(piece)}
        </div>
      ))}
    </>
  );
}

/** A tree read by `readTree` as React elements, the renderers above in place of their tags. */
export function renderTree(tree: HastRoot): ReactElement {
  const blocks = tree.children;
  if (blocks.filter((child) => child.type === 'element').length <= PIECE_BLOCKS) return renderWhole(tree);
  const pieces: HastRoot[] = [];
  let piece: HastRoot['children'] = [];
  let elements = 0;
  for (const child of blocks) {
    piece.push(child);
    if (child.type === 'element' && ++elements % PIECE_BLOCKS === 0) {
      pieces.push({ type: 'root', children: piece });
      piece = [];
    }
  }
  if (piece.some((child) => child.type === 'element')) pieces.push({ type: 'root', children: piece });
  return <TreePieces pieces={pieces} />;
}

function renderWhole(tree: HastRoot): ReactElement {
  return toJsxRuntime(tree, {
    Fragment,
    components: COMPONENTS as Partial<TreeComponents>,
    ignoreInvalidStyle: true,
    jsx,
    jsxs,
    passKeys: true,
    passNode: false,
  });
}

/** A leading byte-order mark is not Markdown: it is parsed away and its length added back to offsets. */
function splitMark(body: string): { prefix: number; text: string } {
  return body.startsWith('\uFEFF') ? { prefix: 1, text: body.slice(1) } : { prefix: 0, text: body };
}

interface StretchProps {
  /** The stretch's Markdown, read on its own and rendered. */
  view: ReactElement;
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
export const Stretch = memo(function Stretch({ view, beforeHeading, offset, body, notes, onLink, onTag, onToggleTask }: StretchProps) {
  const context: ReadContextValue = useMemo(
    () => ({ body, prefix: offset, notes, onLink, onTag, onToggleTask }),
    [body, offset, notes, onLink, onTag, onToggleTask],
  );
  return (
    <div className={beforeHeading ? 'read-stretch before-heading' : 'read-stretch'}>
      <ReadContext.Provider value={context}>{view}</ReadContext.Provider>
    </div>
  );
});

export const ReadView = memo(function ReadView({ body, notes = NO_NOTES, onLink, onTag, onToggleTask, workers }: ReadViewProps) {
  const { prefix, text } = splitMark(body);
  const [stored, setShown] = useState(() => showText(text, null, renderTree));
  // A new text is shown at once, in the same render.
  let shown = stored;
  if (stored.text !== text) {
    shown = showText(text, stored, renderTree);
    setShown(shown);
  }
  const complete = shownEnd(shown) >= text.length;
  // Written stretches still adding the items of a long list: the note is not shown whole yet.
  const [filling, setFilling] = useState(0);
  const onFilling = useCallback((started: boolean) => setFilling((count) => count + (started ? 1 : -1)), []);

  const [diagrams] = useState(diagramQueue);
  useEffect(() => () => diagrams.close(), [diagrams]);

  const prose = useRef<HTMLDivElement | null>(null);
  const card = useStaticStretches(prose, { prefix, notes, onLink, onTag, onToggleTask });

  const reader = useRef<StretchReader | null>(null);
  useEffect(() => {
    // Stretches read meanwhile are added together, one render for all that arrived.
    let arrived: StretchRead[] = [];
    let timer: ReturnType<typeof setTimeout> | undefined;
    const add = () => {
      const reads = arrived;
      arrived = [];
      setShown((current) => addRead(current, reads, renderTree));
    };
    const opened = stretchReader((read) => {
      arrived.push(read);
      if (arrived.length === 1) timer = setTimeout(add, 0);
    }, workers?.take ?? startReadWorker);
    reader.current = opened;
    return () => {
      clearTimeout(timer);
      opened.rest();
      reader.current = null;
    };
  }, [workers]);

  const { generation } = shown;
  const from = shownEnd(shown);
  useEffect(() => {
    // Asked once per text, from where it was shown at once; a text shown whole lets the reader
    // rest, and a fresh worker waits for the next long note. Within a text, stretches are only
    // added, so `complete` turns true at most once.
    if (complete) {
      reader.current?.rest();
      workers?.prepare();
    } else reader.current?.read({ generation, text, from, html: true });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the text and its start are the generation's
  }, [generation, complete]);

  return (
    <DiagramQueueContext.Provider value={diagrams}>
      <FillingContext.Provider value={onFilling}>
        <div className="prose" data-shown={complete && filling === 0 ? 'all' : 'part'} ref={prose}>
          {shown.parts.length === 0 && text.length > 0 && (
            // A first stretch with no cut for thousands of characters (a long table, a pasted log)
            // is read by the worker: its text shows as written meanwhile, not a blank page.
            <div className="read-stretch read-preview" aria-busy="true">
              <div className="read-as-written">
                <pre>{previewOf(text)}</pre>
              </div>
            </div>
          )}
          {shown.parts.map((part, index) => {
            const beforeHeading = shown.parts[index + 1]?.opensWithBreak === true;
            if (part.html !== undefined) {
              return (
                <StaticStretch
                  key={part.from}
                  html={part.html}
                  more={part.more}
                  beforeHeading={beforeHeading}
                  notes={notes}
                  onToggleTask={onToggleTask}
                  onFilling={onFilling}
                />
              );
            }
            return (
              <Stretch
                key={part.from}
                view={part.view!}
                beforeHeading={beforeHeading}
                offset={prefix + part.from}
                body={body}
                notes={notes}
                onLink={onLink}
                onTag={onTag}
                onToggleTask={onToggleTask}
              />
            );
          })}
          {card}
        </div>
      </FillingContext.Provider>
    </DiagramQueueContext.Provider>
  );
});
