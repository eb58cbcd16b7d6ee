// A value that, while held, follows its source only once a burst of changes has ended: what
// it drives costs more to draw than the time between two keys, and only the last of a burst
// is worth drawing.

import { useEffect, useState } from 'react';

/**
 * Answers `value` itself while `hold` is off, in the same render. While `hold` is on, answers
 * the value it answered last until `value` (compared with ===) has stayed the same for
 * `restMs`, then `value`.
 */
export function useRestingValue<T>(value: T, hold: boolean, restMs: number): T {
  const [rested, setRested] = useState(value);
  if (!hold && rested !== value) setRested(value);
  useEffect(() => {
    if (!hold || rested === value) return;
    const timer = setTimeout(() => setRested(value), restMs);
    return () => clearTimeout(timer);
  }, [hold, value, rested, restMs]);
  return hold ? rested : value;
}
