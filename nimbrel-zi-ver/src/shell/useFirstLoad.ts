import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

/** Waits between attempts of the first load: quick at first, then every 30 s at most. */
export const FIRST_LOAD_BACKOFF_MS = [1000, 2000, 4000, 8000, 15000, 30000] as const;

/** The wait after the given number of failed attempts. */
export function backoffDelay(failures: number): number {
  const index = Math.min(Math.max(failures - 1, 0), FIRST_LOAD_BACKOFF_MS.length - 1);
  return FIRST_LOAD_BACKOFF_MS[index] ?? FIRST_LOAD_BACKOFF_MS[0];
}

/**
 * The first full load, tried again after each failure with a growing wait until one succeeds; `retry`
 * tries at once. `failure` is the last attempt's failure while no attempt has succeeded.
 */
export function useFirstLoad(fullLoad: () => Promise<void>, loaded: boolean) {
  const [failure, setFailure] = useState<unknown>(null);
  const [attempting, setAttempting] = useState(true);
  const [round, setRound] = useState(0);
  const failuresRef = useRef(0);

  useEffect(() => {
    let cancelled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    fullLoad().then(
      () => {
        if (cancelled) return;
        setFailure(null);
        setAttempting(false);
      },
      (error: unknown) => {
        if (cancelled) return;
        failuresRef.current += 1;
        setFailure(error);
        setAttempting(false);
        timer = setTimeout(() => setRound((value) => value + 1), backoffDelay(failuresRef.current));
      },
    );
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }, [fullLoad, round]);

  const retry = useCallback(() => {
    setAttempting(true);
    setRound((value) => value + 1);
  }, []);

  return { failure: loaded ? null : failure, attempting, retry };
}
