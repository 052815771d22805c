import type { Translate } from 'src/i18n';
import type { CheckResult } from '../../model/types';

/** The outcome of a health check, with the ends of its output, shown beside the button that ran it. */
export function CheckResultPanel({ result, t }: { result: CheckResult | null; t: Translate }) {
  if (!result) return null;
  return (
    <div class={result.ok ? 'healthcheck ok' : 'healthcheck warn'} data-testid="check-result">
      <strong>{result.ok ? t('settings.checkPassed') : t('settings.checkFailed')}</strong>
      <code>{[result.command, ...(result.args ?? [])].join(' ')}</code>
      <p>{result.message}</p>
      {result.stdout_tail && <pre>{result.stdout_tail}</pre>}
      {result.stderr_tail && <pre>{result.stderr_tail}</pre>}
    </div>
  );
}
