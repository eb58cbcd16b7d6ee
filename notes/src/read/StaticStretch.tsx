// Stretches the reader wrote as HTML: inserted whole, so that a long note costs the page no
// element building, and served from the read view's container the way the renderers serve
// their own: a wiki link or tag opens on a click and shows its card on hover or keyboard
// focus, a task box asks for its task to be flipped, a missing note's link shows as missing.

import {
  memo,
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from 'react';
import { createPortal } from 'react-dom';
import { findLinkedNote } from '../model/noteText';
import type { Note } from '../model/types';
import { cardHost, HOVER_DELAY_MS, placeCard, useClosedOnScrollOrResize } from './HoverAnchor';
import { NoteCard, TagCard } from './LinkButtons';
import { MORE_ATTRIBUTE, NOTE_ATTRIBUTE, TAG_ATTRIBUTE, TASK_ATTRIBUTE } from './stretchHtml';

const LINK = `button[${NOTE_ATTRIBUTE}], button[${TAG_ATTRIBUTE}]`;

/** The offset of the task a written task box stands for, if `target` is one. */
function taskOffset(target: EventTarget | null): number | null {
  if (!(target instanceof HTMLInputElement) || target.type !== 'checkbox') return null;
  const offset = target.closest('li')?.getAttribute(TASK_ATTRIBUTE);
  return offset === null || offset === undefined ? null : Number(offset);
}

interface StaticStretchProps {
  html: string;
  /** Items for the list marked with `MORE_ATTRIBUTE`, added a piece a turn once `html` is in. */
  more?: readonly string[];
  beforeHeading: boolean;
  notes: readonly Note[];
  /** Absent where the note cannot be changed: its task boxes are then all disabled. */
  onToggleTask?(offset: number): void;
  /** Told true while the list's items are being added, false once they are all in (or the stretch is gone). */
  onFilling?(filling: boolean): void;
}

/** A box enabled as written, disabled while the note cannot be changed. */
const LOCKED = 'data-locked';

/** Marks the links under `root` to notes that do not exist. */
function markMissing(root: ParentNode, notes: readonly Note[]) {
  for (const button of root.querySelectorAll<HTMLElement>(`button[${NOTE_ATTRIBUTE}]`)) {
    button.classList.toggle('missing', !findLinkedNote(notes, button.getAttribute(NOTE_ATTRIBUTE)!));
  }
}

/** Disables the enabled task boxes under `root`, marked so that they can be enabled again. */
function lockBoxes(root: ParentNode) {
  for (const box of root.querySelectorAll<HTMLInputElement>('input[type="checkbox"]:not([disabled])')) {
    box.disabled = true;
    box.setAttribute(LOCKED, '');
  }
}

export const StaticStretch = memo(function StaticStretch({
  html,
  more,
  beforeHeading,
  notes,
  onToggleTask,
  onFilling,
}: StaticStretchProps) {
  const stretch = useRef<HTMLDivElement | null>(null);
  const latest = useRef({ notes, onToggleTask, onFilling });
  useLayoutEffect(() => {
    latest.current = { notes, onToggleTask, onFilling };
  });

  // Before it paints: a link to a note that exists must not flash as missing.
  useLayoutEffect(() => markMissing(stretch.current!, notes), [html, notes]);

  useLayoutEffect(() => {
    if (onToggleTask) return;
    const root = stretch.current!;
    lockBoxes(root);
    return () => {
      for (const box of root.querySelectorAll<HTMLInputElement>(`input[${LOCKED}]`)) {
        box.disabled = false;
        box.removeAttribute(LOCKED);
      }
    };
  }, [html, onToggleTask]);

  // A list of thousands of items goes in a piece a turn, so that no turn holds the page long;
  // each piece is dressed as the effects above dress the rest before it paints.
  useLayoutEffect(() => {
    const list = stretch.current!.querySelector(`[${MORE_ATTRIBUTE}]`);
    if (!more?.length || !list) return;
    const channel = new MessageChannel();
    let next = 0;
    latest.current.onFilling?.(true);
    channel.port1.onmessage = () => {
      const added = document.createElement('template');
      added.innerHTML = more[next];
      next += 1;
      const { notes: known, onToggleTask: toggles } = latest.current;
      markMissing(added.content, known);
      if (!toggles) lockBoxes(added.content);
      list.append(added.content);
      if (next < more.length) return channel.port2.postMessage(null);
      list.removeAttribute(MORE_ATTRIBUTE);
      channel.port1.close();
      latest.current.onFilling?.(false);
    };
    channel.port2.postMessage(null);
    return () => {
      if (next < more.length) latest.current.onFilling?.(false);
      channel.port1.close();
    };
  }, [html, more]);

  return (
    <div
      ref={stretch}
      className={beforeHeading ? 'read-stretch before-heading' : 'read-stretch'}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
});

interface Shown {
  anchor: HTMLElement;
  button: HTMLButtonElement;
  place: CSSProperties;
}

export interface StaticActions {
  /** Characters in front of the parsed text: offsets in the text plus this are body offsets. */
  prefix: number;
  notes: readonly Note[];
  onLink(target: string): void;
  onTag(tag: string): void;
  onToggleTask?(offset: number): void;
}

/** The written link button an event concerns, if any, with the span its card shows in. */
function linkOf(target: EventTarget | null): { button: HTMLButtonElement; anchor: HTMLElement } | null {
  const button = target instanceof Element ? target.closest<HTMLButtonElement>(LINK) : null;
  const anchor = button?.parentElement;
  return button && anchor?.classList.contains('hover-anchor') ? { button, anchor } : null;
}

function anchorOf(target: EventTarget | null): HTMLElement | null {
  const anchor = target instanceof Element ? target.closest<HTMLElement>('.hover-anchor') : null;
  return anchor && linkOf(anchor.firstElementChild) ? anchor : null;
}

/**
 * Serves the written stretches inside `container`, one set of listeners for them all; answers
 * the card shown, if any, to be rendered with the view.
 */
export function useStaticStretches(container: RefObject<HTMLElement | null>, actions: StaticActions): ReactNode {
  const [shown, setShown] = useState<Shown | null>(null);
  const latest = useRef(actions);
  useLayoutEffect(() => {
    latest.current = actions;
  });
  const cardId = useId();

  useEffect(() => {
    const root = container.current;
    if (!root) return;
    let timer: number | undefined;
    const show = (button: HTMLButtonElement, anchor: HTMLElement) =>
      setShown({ anchor, button, place: placeCard(anchor.getBoundingClientRect()) });
    const hide = () => {
      window.clearTimeout(timer);
      setShown(null);
    };
    const listeners: Partial<Record<keyof HTMLElementEventMap, (event: Event) => void>> = {
      click(event) {
        const link = linkOf(event.target);
        if (!link) return;
        hide();
        const note = link.button.getAttribute(NOTE_ATTRIBUTE);
        if (note !== null) latest.current.onLink(note);
        else latest.current.onTag(link.button.getAttribute(TAG_ATTRIBUTE)!);
      },
      change(event) {
        const offset = taskOffset(event.target);
        if (offset === null) return;
        // The box shows the note: it turns when the note does.
        const box = event.target as HTMLInputElement;
        box.checked = !box.checked;
        const { prefix, onToggleTask } = latest.current;
        onToggleTask?.(prefix + offset);
      },
      mouseover(event) {
        const anchor = anchorOf(event.target);
        if (!anchor || anchor.contains((event as MouseEvent).relatedTarget as Node | null)) return;
        window.clearTimeout(timer);
        timer = window.setTimeout(() => show(linkOf(anchor.firstElementChild)!.button, anchor), HOVER_DELAY_MS);
      },
      mouseout(event) {
        const anchor = anchorOf(event.target);
        if (anchor && !anchor.contains((event as MouseEvent).relatedTarget as Node | null)) hide();
      },
      focusin(event) {
        const link = linkOf(event.target);
        if (link && link.button === event.target && link.button.matches(':focus-visible')) show(link.button, link.anchor);
      },
      focusout(event) {
        if (linkOf(event.target)?.button === event.target) hide();
      },
    };
    for (const [type, listener] of Object.entries(listeners)) root.addEventListener(type, listener);
    return () => {
      window.clearTimeout(timer);
      for (const [type, listener] of Object.entries(listeners)) root.removeEventListener(type, listener);
    };
  }, [container]);

  const close = useCallback(() => setShown(null), []);
  useClosedOnScrollOrResize(shown !== null, close);
  useEffect(() => {
    if (!shown) return;
    const { button } = shown;
    const escape = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      event.preventDefault();
      close();
    };
    button.setAttribute('aria-describedby', cardId);
    button.addEventListener('keydown', escape);
    return () => {
      button.removeAttribute('aria-describedby');
      button.removeEventListener('keydown', escape);
    };
  }, [shown, cardId, close]);

  // A stretch replaced under the card takes the card's anchor with it.
  if (!shown || !shown.anchor.isConnected) return null;
  const { notes } = actions;
  const note = shown.button.getAttribute(NOTE_ATTRIBUTE);
  const card =
    note !== null ? (
      <NoteCard note={findLinkedNote(notes, note)} target={note} />
    ) : (
      <TagCard notes={notes} tag={shown.button.getAttribute(TAG_ATTRIBUTE)!} />
    );
  return createPortal(
    <span className="hover-card" role="tooltip" id={cardId} style={shown.place} data-find-skip="">
      {card}
    </span>,
    cardHost(),
  );
}
