// Keeps one object for a plain value while its content stays the same, so that a memoised
// component given a freshly computed but equal list does not render again.

import { useMemo, useState } from 'react';

/** For JSON-shaped values only (strings, numbers, booleans, arrays and plain objects). */
export function useStableValue<T>(value: T): T {
  // Measured again only when a new value arrives, not on every render.
  const key = useMemo(() => JSON.stringify(value), [value]);
  return useMemo(() => JSON.parse(key) as T, [key]);
}

/**
 * Keeps the previous list while a new one holds the same items in the same order (compared
 * with ===): for long lists of plain values, where serialising every version would cost more
 * than the renders it saves.
 */
export function useStableList<T>(list: readonly T[]): readonly T[] {
  const [kept, setKept] = useState(list);
  if (kept === list) return kept;
  if (kept.length === list.length && list.every((item, index) => item === kept[index])) return kept;
  setKept(list);
  return list;
}
