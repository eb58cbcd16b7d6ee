// The workspace's keyboard shortcuts, decided from the key event alone so that the
// table is tested without a DOM.

export type ShortcutAction = 'lock' | 'create' | 'search' | 'settings' | 'graph' | 'sync' | 'focus-mode' | 'find' | 'replace';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  defaultPrevented: boolean;
}

export interface ShortcutContext {
  encrypted: boolean;
  noteSelected: boolean;
}

export function shortcutFor(event: KeyLike, context: ShortcutContext): ShortcutAction | null {
  if (!event.ctrlKey && !event.metaKey) return null;
  const key = event.key;
  if (key === ',') return 'settings';
  if (key === '\\') return 'focus-mode';
  const letter = key.length === 1 ? key.toLowerCase() : '';
  const plain = !event.shiftKey && !event.altKey;
  switch (letter) {
    case 'l':
      return event.shiftKey && context.encrypted ? 'lock' : null;
    case 'n':
      return 'create';
    case 'k':
    case 'p':
      return 'search';
    case 'g':
      return plain ? 'graph' : null;
    case 's':
      // Ctrl+S only, not Ctrl+Shift+S; with Caps Lock on the key arrives as "S" without Shift.
      return event.shiftKey ? null : 'sync';
    case 'f':
      return plain && context.noteSelected && !event.defaultPrevented ? 'find' : null;
    case 'h':
      return plain && context.noteSelected && !event.defaultPrevented ? 'replace' : null;
    default:
      return null;
  }
}
