// A button with a card that shows after a pause under the pointer, or at once on keyboard
// focus: wiki links and tags use it to preview what they lead to.

import { useCallback, useEffect, useId, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

export const HOVER_DELAY_MS = 350;
const CARD_WIDTH = 300;
const ROOM_BELOW = 190;

/** Where a card shows for an anchor at `anchor`: below it, or above it where there is no room. */
export function placeCard(anchor: DOMRect): CSSProperties {
  const width = Math.min(CARD_WIDTH, window.innerWidth - 16);
  const left = Math.max(8, Math.min(anchor.left, window.innerWidth - width - 8));
  if (anchor.bottom + ROOM_BELOW < window.innerHeight) return { width, left, top: anchor.bottom + 6 };
  return { width, left, bottom: window.innerHeight - anchor.top + 6 };
}

/**
 * Where cards are put: outside the note, whose stretches contain their layout and paint so
 * that the engine can skip those off screen, and a card placed against the window inside
 * one would be placed against the stretch instead and cut off by it.
 */
export const cardHost = () => document.body;

/** While a card is `shown`, any scroll or resize closes it: it would no longer sit by its anchor. */
export function useClosedOnScrollOrResize(shown: boolean, close: () => void) {
  useEffect(() => {
    if (!shown) return;
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    return () => {
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
    };
  }, [shown, close]);
}

interface HoverAnchorProps {
  className: string;
  label?: string;
  /** The card, or a function building it when it shows, for a card that reads the notebook. */
  card: ReactNode | (() => ReactNode);
  onClick(): void;
  children: ReactNode;
}

export function HoverAnchor({ className, label, card, onClick, children }: HoverAnchorProps) {
  const anchor = useRef<HTMLSpanElement | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const [place, setPlace] = useState<CSSProperties | null>(null);
  const cardId = useId();

  const show = () => {
    if (anchor.current) setPlace(placeCard(anchor.current.getBoundingClientRect()));
  };
  const hide = () => {
    window.clearTimeout(timer.current);
    setPlace(null);
  };

  useEffect(() => () => window.clearTimeout(timer.current), []);

  const shown = place !== null;
  const close = useCallback(() => setPlace(null), []);
  useClosedOnScrollOrResize(shown, close);

  return (
    <span
      className="hover-anchor"
      ref={anchor}
      onMouseEnter={() => {
        window.clearTimeout(timer.current);
        timer.current = window.setTimeout(show, HOVER_DELAY_MS);
      }}
      onMouseLeave={hide}
    >
      <button
        type="button"
        className={className}
        aria-label={label}
        aria-describedby={shown ? cardId : undefined}
        onFocus={(event) => {
          if (event.currentTarget.matches(':focus-visible')) show();
        }}
        onBlur={hide}
        onKeyDown={(event) => {
          if (event.key === 'Escape' && shown) {
            event.stopPropagation();
            event.preventDefault();
            hide();
          }
        }}
        onClick={() => {
          hide();
          onClick();
        }}
      >
        {children}
      </button>
      {place &&
        createPortal(
          <span className="hover-card" role="tooltip" id={cardId} style={place} data-find-skip="">
            {typeof card === 'function' ? card() : card}
          </span>,
          cardHost(),
        )}
    </span>
  );
}
