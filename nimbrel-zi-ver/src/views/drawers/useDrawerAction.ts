import { useCallback, useState } from 'preact/hooks';
import type { RunAction } from '../../shell/view-props';

/**
 * A drawer's actions through the runner, with a refusal kept in the drawer beside its actions (not in
 * the shell's notice behind the layer) until the person acts again.
 */
export function useDrawerAction(run: RunAction) {
  const [failure, setFailure] = useState<unknown>(null);
  const act = useCallback(
    (action: () => Promise<unknown>, key: string) => {
      setFailure(null);
      void run(action, key, { onFailure: setFailure });
    },
    [run],
  );
  return { act, failure, dismiss: () => setFailure(null) };
}
