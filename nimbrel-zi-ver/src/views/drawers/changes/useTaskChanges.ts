import { useCallback, useEffect, useState } from 'preact/hooks';
import { api } from '../../../api/client';
import { errorMessage } from '../../../api/errors';
import type { TaskChanges } from '../../../model/changes';

export interface ChangesReading {
  changes: TaskChanges | null;
  error: string | null;
  /** Reads the branch again now; resolves with what it read (null on failure). */
  reload: () => Promise<TaskChanges | null>;
}

/**
 * The task branch's changes, read when the drawer opens and again whenever `stamp` moves (the task
 * was updated: a run ended, a merge or discard landed). A stale answer never replaces a newer one.
 */
export function useTaskChanges(taskId: string, stamp: string, wanted: boolean): ChangesReading {
  const [changes, setChanges] = useState<TaskChanges | null>(null);
  const [error, setError] = useState<string | null>(null);

  const read = useCallback(
    async (isCurrent: () => boolean) => {
      try {
        const answer = await api.taskChanges(taskId);
        if (isCurrent()) {
          setChanges(answer);
          setError(null);
        }
        return answer;
      } catch (failure) {
        if (isCurrent()) setError(errorMessage(failure));
        return null;
      }
    },
    [taskId],
  );

  useEffect(() => setChanges(null), [taskId]);

  useEffect(() => {
    if (!wanted) return undefined;
    let current = true;
    void read(() => current);
    return () => {
      current = false;
    };
  }, [read, stamp, wanted]);

  const reload = useCallback(() => read(() => true), [read]);

  return { changes, error, reload };
}
