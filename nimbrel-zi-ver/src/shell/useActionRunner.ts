import { useCallback, useState } from 'preact/hooks';
import { GLOBAL_ACTION } from '../model/actions';
import type { Notice } from './useNotice';
import type { RunAction } from './view-props';

/**
 * Marks the work pending, clears the notice, runs the work and shows its failure in the notice.
 * Resolves true when the work succeeded.
 */
export type TrackWork = (
  setPending: (pending: boolean) => void,
  work: () => Promise<void>,
) => Promise<boolean>;

/** `track` for any pending flag, and the views' runner: an action, then a full load, under one key. */
export function useActionRunner(fullLoad: () => Promise<void>, notice: Notice) {
  const { clear, fail } = notice;
  const [pendingAction, setPendingAction] = useState<string | null>(null);

  const track = useCallback<TrackWork>(
    async (setPending, work) => {
      setPending(true);
      clear();
      try {
        await work();
        return true;
      } catch (failure) {
        fail(failure);
        return false;
      } finally {
        setPending(false);
      }
    },
    [clear, fail],
  );

  const run = useCallback<RunAction>(
    (action, key = GLOBAL_ACTION) =>
      track(
        (pending) => setPendingAction(pending ? key : null),
        async () => {
          await action();
          await fullLoad();
        },
      ),
    [track, fullLoad],
  );

  return { pendingAction, track, run };
}
