import type { Translate } from 'src/i18n';
import { explainReason } from '../../model/failure';

export interface StopReasonProps {
  text: string;
  tone: 'danger' | 'warn';
  /** A heading above the reason, when the status strip does not already say what stopped. */
  title?: string;
  t: Translate;
}

/** Why a task failed or is blocked, right under its status, with the adapter's standard error as lines. */
export function StopReason({ text, tone, title, t }: StopReasonProps) {
  const { reason, stderr } = explainReason(text);
  return (
    <section class={`stop-reason ${tone}`} data-testid="stop-reason">
      {title && <h4>{title}</h4>}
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
