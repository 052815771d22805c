import { useEffect, useState } from 'preact/hooks';

/**
 * `value` one frame late: the render that brings a new value still returns the old one, and the new
 * one follows once that render is painted. A keystroke in the board's search is then drawn in the box
 * before the board filters its tasks again. (Preact's `useDeferredValue` returns its input at once.)
 */
export function useFrameLateValue<T>(value: T): T {
  const [late, setLate] = useState(value);
  // Preact runs effects after the next paint.
  useEffect(() => setLate(value), [value]);
  return late;
}
