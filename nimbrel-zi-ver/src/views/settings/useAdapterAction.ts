import { useState } from 'preact/hooks';
import { errorMessage } from '../../api/errors';
import type { CheckResult } from '../../model/types';
import { isCheckResult } from './adapter-rules';

/**
 * Runs one adapter action at a time under its key; shows a check result and any failure. Resolves true
 * when the action and the reload after it succeeded.
 */
export type RunAdapterAction = (key: string, operation: () => Promise<unknown>) => Promise<boolean>;

/**
 * The adapters page's runner: the pending key, the last check result with the key of the button that
 * ran it (so it shows beside that button), and the last failure.
 */
export function useAdapterAction(afterChange: () => Promise<void>) {
  const [pending, setPending] = useState<string | null>(null);
  const [result, setResult] = useState<{ key: string; check: CheckResult } | null>(null);
  const [error, setError] = useState<string | null>(null);

  const runAction: RunAdapterAction = async (key, operation) => {
    setPending(key);
    setResult(null);
    setError(null);
    try {
      const outcome = await operation();
      if (isCheckResult(outcome)) setResult({ key, check: outcome });
      await afterChange();
      return true;
    } catch (failure) {
      setError(errorMessage(failure));
      return false;
    } finally {
      setPending(null);
    }
  };

  const resultFor = (key: string): CheckResult | null => (result?.key === key ? result.check : null);
  return { pending, resultFor, error, runAction };
}
