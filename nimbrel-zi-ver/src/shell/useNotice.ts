import { useCallback, useState } from 'preact/hooks';
import { errorMessage } from '../api/errors';

/** What put a failure in the notice: a poll (which a later poll may clear) or something the person did. */
export type NoticeSource = 'poll' | 'action';

export interface ShownFailure {
  failure: unknown;
  source: NoticeSource;
}

/**
 * The shell's one error notice. A failure of something the person did stays until they dismiss it or act
 * again; a poll's failure goes when a poll succeeds, and never replaces the person's failure. The same poll
 * failure again keeps the shown one, so a screen reader announces an outage once.
 */
export function useNotice() {
  const [error, setError] = useState<ShownFailure | null>(null);
  const fail = useCallback((failure: unknown) => setError({ failure, source: 'action' }), []);
  const failPoll = useCallback(
    (failure: unknown) =>
      setError((current) => {
        if (current?.source === 'action') return current;
        if (current && errorMessage(current.failure) === errorMessage(failure)) return current;
        return { failure, source: 'poll' };
      }),
    [],
  );
  /** The person acts again or dismisses the notice: whatever it showed goes. */
  const clear = useCallback(() => setError(null), []);
  /** A load succeeded: a poll's failure is over, the person's stays. */
  const clearPoll = useCallback(
    () => setError((current) => (current?.source === 'poll' ? null : current)),
    [],
  );
  return { error, clear, fail, failPoll, clearPoll };
}

export type Notice = ReturnType<typeof useNotice>;
