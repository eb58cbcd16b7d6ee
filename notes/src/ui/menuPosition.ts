// Where a context menu opens: at the pointer, or, when the keyboard opened it, just inside
// the element it belongs to. WebKitGTK reports a keyboard-opened menu at the focused
// element's position rather than at 0,0, so the key that came before the event counts too.

export interface Point {
  x: number;
  y: number;
}

let keyOpensMenu = false;
let tracking = false;

function noteKey(event: KeyboardEvent) {
  keyOpensMenu = event.key === 'ContextMenu' || (event.key === 'F10' && event.shiftKey);
}

function notePointer() {
  keyOpensMenu = false;
}

/** Starts watching for the menu keys; safe to call more than once. */
export function trackMenuKeys(): void {
  if (tracking) return;
  tracking = true;
  window.addEventListener('keydown', noteKey, true);
  window.addEventListener('pointerdown', notePointer, true);
}

interface MenuEvent {
  clientX: number;
  clientY: number;
  currentTarget: Element;
}

export function menuPosition(event: MenuEvent, fromKeyboard = keyOpensMenu): Point {
  if (!fromKeyboard && (event.clientX !== 0 || event.clientY !== 0)) return { x: event.clientX, y: event.clientY };
  const box = event.currentTarget.getBoundingClientRect();
  return { x: box.left + 16, y: box.bottom - 4 };
}

/** Keeps a box of the given size at least 8 px inside the window; past the top, it sticks there. */
export function placeInWindow(point: Point, width: number, height: number, window: { innerWidth: number; innerHeight: number }) {
  return {
    left: Math.max(8, Math.min(point.x, window.innerWidth - width - 8)),
    top: Math.max(8, Math.min(point.y, window.innerHeight - height - 8)),
  };
}
