import { useCallback, useState } from 'preact/hooks';
import { errorMessage } from '../api/errors';

/** The shell's one error notice: its text, a way to clear it, and `fail` that shows a failure in it. */
export function useNotice() {
  const [error, setError] = useState<string | null>(null);
  const fail = useCallback((failure: unknown) => setError(errorMessage(failure)), []);
  const clear = useCallback(() => setError(null), []);
  return { error, clear, fail };
}

export type Notice = ReturnType<typeof useNotice>;
