import { useEffect, useRef } from 'preact/hooks';

/**
 * Runs `poll` once at once when `on` turns true after having been false (a tab switch, a window shown
 * again), so what the person comes back to is fresh rather than up to a period old. The first value
 * starts nothing: the first load has just happened.
 */
export function usePollNow(on: boolean, poll: () => void): void {
  const previousRef = useRef(on);
  const pollRef = useRef(poll);
  useEffect(() => {
    pollRef.current = poll;
  });
  useEffect(() => {
    const was = previousRef.current;
    previousRef.current = on;
    if (on && !was) pollRef.current();
  }, [on]);
}
