import type { Translate } from 'src/i18n';

const STEPS = ['adapter', 'employee', 'product', 'idea', 'review'] as const;

/** The first steps a new person takes, in order, before anything else in Help. */
export function GettingStarted({ t }: { t: Translate }) {
  return (
    <section class="panel help-panel span-2" data-testid="getting-started">
      <div class="panel-head">
        <h2>{t('help.start.title')}</h2>
        <span class="muted">{t('help.start.note')}</span>
      </div>
      <ol class="getting-started">
        {STEPS.map((step) => (
          <li key={step}>{t(`help.start.${step}`)}</li>
        ))}
      </ol>
    </section>
  );
}
