import type { Translate } from 'src/i18n';
import type { CheckResult } from '../../model/types';

/** The outcome of a health check, with the ends of its output. */
export function CheckResultPanel({ result, t }: { result: CheckResult; t: Translate }) {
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
