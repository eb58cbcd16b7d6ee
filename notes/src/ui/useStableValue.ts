// Keeps one object for a plain value while its content stays the same, so that a memoised
// component given a freshly computed but equal list does not render again.

import { useMemo } from 'react';

/** For JSON-shaped values only (strings, numbers, booleans, arrays and plain objects). */
export function useStableValue<T>(value: T): T {
  // Measured again only when a new value arrives, not on every render.
  const key = useMemo(() => JSON.stringify(value), [value]);
  return useMemo(() => JSON.parse(key) as T, [key]);
}
