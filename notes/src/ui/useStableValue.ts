// Keeps one object for a plain value while its content stays the same, so that a memoised
// component given a freshly computed but equal list does not render again.

import { useMemo } from 'react';

/** For JSON-shaped values only (strings, numbers, booleans, arrays and plain objects). */
export function useStableValue<T>(value: T): T {
  const key = JSON.stringify(value);
  return useMemo(() => JSON.parse(key) as T, [key]);
}
