import { useCallback, useState } from 'preact/hooks';
import { isVersionConflict } from '../api/errors';
import { GLOBAL_ACTION } from '../model/actions';
import type { Notice } from './useNotice';
import type { RunAction } from './view-props';

/**
 * Marks the work pending, clears the notice, runs the work and shows its failure in the notice (or hands
 * it to `onFailure`). Resolves true when the work succeeded.
 */
export type TrackWork = (
  setPending: (pending: boolean) => void,
  work: () => Promise<void>,
  onFailure?: (failure: unknown) => void,
) => Promise<boolean>;

/** `track` for any pending flag, and the views' runner: an action, then a full load, under one key. */
export function useActionRunner(fullLoad: () => Promise<void>, notice: Notice) {
  const { clear, fail } = notice;
  const [pendingAction, setPendingAction] = useState<string | null>(null);

  const track = useCallback<TrackWork>(
    async (setPending, work, onFailure = fail) => {
      setPending(true);
      clear();
      try {
        await work();
        return true;
      } catch (failure) {
        onFailure(failure);
        return false;
      } finally {
        setPending(false);
      }
    },
    [clear, fail],
  );

  const run = useCallback<RunAction>(
    (action, key = GLOBAL_ACTION, options = {}) =>
      track(
        (pending) => setPendingAction(pending ? key : null),
        async () => {
          try {
            await action();
          } catch (failure) {
            // The refused form shows what changed elsewhere, so it needs the records as they are now.
            if (isVersionConflict(failure)) await fullLoad().catch(() => undefined);
            throw failure;
          }
          await fullLoad();
        },
        options.onFailure,
      ),
    [track, fullLoad],
  );

  return { pendingAction, track, run };
}
