// A pop-up list of actions at a point, operated from the keyboard as well as the pointer,
// closing itself on any interaction outside it.

import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import '../theme/context-menu.css';
import { placeInWindow, type Point } from './menuPosition';

export interface MenuEntry {
  /** Also the entry's key: labels within one menu are distinct. */
  label: string;
  icon: ReactNode;
  select(): void;
  danger?: boolean;
  disabled?: boolean;
}

interface ContextMenuProps {
  label: string;
  position: Point;
  entries: readonly MenuEntry[];
  close(): void;
}

function focusable(element: Element | null): element is HTMLElement {
  return element instanceof HTMLElement && element.isConnected && element !== document.body;
}

/** With no entry to take it, the menu keeps the focus itself so the keyboard can close it. */
function focusFirst(element: HTMLElement) {
  const first = element.querySelector<HTMLButtonElement>('button:not(:disabled)');
  (first ?? element).focus();
}

export function ContextMenu({ label, position, entries, close }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement | null>(null);
  const opener = useRef<Element | null>(null);
  const [place, setPlace] = useState({ left: position.x, top: position.y });

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    if (!element.contains(document.activeElement)) opener.current = document.activeElement;
    const box = element.getBoundingClientRect();
    setPlace(placeInWindow(position, box.width, box.height, window));
    focusFirst(element);
  }, [position]);

  // An entry can go while the menu is open (its note changed or left the notebook), and the
  // focus goes with it; the menu takes it back so the keyboard still reaches it.
  useLayoutEffect(() => {
    const element = menu.current;
    if (element && !focusable(document.activeElement)) focusFirst(element);
  }, [entries]);

  useEffect(() => {
    const outside = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) close();
    };
    window.addEventListener('pointerdown', outside, true);
    window.addEventListener('resize', close);
    window.addEventListener('blur', close);
    return () => {
      window.removeEventListener('pointerdown', outside, true);
      window.removeEventListener('resize', close);
      window.removeEventListener('blur', close);
    };
  });

  const closeRestoring = () => {
    close();
    if (focusable(opener.current)) opener.current.focus();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const buttons = Array.from(menu.current?.querySelectorAll<HTMLButtonElement>('button:not(:disabled)') ?? []);
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const move = (index: number) => {
      if (buttons.length > 0) buttons[(index + buttons.length) % buttons.length].focus();
    };
    switch (event.key) {
      case 'ArrowDown':
        move(at + 1);
        break;
      case 'ArrowUp':
        move(at === -1 ? -1 : at - 1);
        break;
      case 'Home':
        move(0);
        break;
      case 'End':
        move(-1);
        break;
      case 'Escape':
        event.stopPropagation();
        closeRestoring();
        break;
      case 'Tab':
        closeRestoring();
        break;
      default:
        return;
    }
    event.preventDefault();
  };

  return (
    <div
      ref={menu}
      className="context-menu"
      role="menu"
      aria-label={label}
      tabIndex={-1}
      style={{ left: place.left, top: place.top }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {entries.map((entry) => (
        <button
          type="button"
          role="menuitem"
          tabIndex={-1}
          key={entry.label}
          className={entry.danger ? 'danger' : undefined}
          disabled={entry.disabled}
          onClick={() => {
            closeRestoring();
            entry.select();
          }}
        >
          {entry.icon}
          {entry.label}
        </button>
      ))}
    </div>
  );
}
