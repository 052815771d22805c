import type { Translate } from 'src/i18n';
import { explainReason } from '../../model/failure';

/** Why a task failed or is blocked, right under its status, with the adapter's standard error as lines. */
export function StopReason({ text, tone, t }: { text: string; tone: 'danger' | 'warn'; t: Translate }) {
  const { reason, stderr } = explainReason(text);
  return (
    <section class={`stop-reason ${tone}`} data-testid="stop-reason">
      <p>{reason}</p>
      {stderr.length > 0 && (
        <>
          <h3>{t('failure.stderr')}</h3>
          <pre data-testid="stop-reason-stderr">{stderr.join('\n')}</pre>
        </>
      )}
    </section>
  );
}
