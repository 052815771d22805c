import { useEffect, useRef } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { ActionButton } from '../../widgets/buttons';
import type { FieldValues } from './stale-edit';
import type { Conflict } from './useStaleEdit';

export interface ConflictPanelProps<F extends FieldValues> {
  conflict: Conflict<F>;
  form: F;
  label: (field: string) => string;
  /** A field's value as the person reads it. */
  text: (field: string, value: unknown) => string;
  onUseTheirs: () => void;
  onKeepMine: () => void;
  saving?: boolean;
  t: Translate;
}

/** What changed elsewhere while the person edited, field by field, and the two ways on from it. */
export function ConflictPanel<F extends FieldValues>({
  conflict,
  form,
  label,
  text,
  onUseTheirs,
  onKeepMine,
  saving,
  t,
}: ConflictPanelProps<F>) {
  const colon = t('punctuation.colon');
  const panelRef = useRef<HTMLElement>(null);
  // A long dialog scrolls: the panel comes into view beside the buttons that caused it.
  useEffect(() => panelRef.current?.scrollIntoView?.({ block: 'nearest' }), []);
  return (
    <section ref={panelRef} class="notice warn conflict-panel" role="alert" data-testid="conflict">
      <strong>{t('conflict.title')}</strong>
      <p>{t('conflict.kept')}</p>
      {conflict.fields.length === 0 ? (
        <p>{t('conflict.otherFields')}</p>
      ) : (
        <dl class="conflict-fields">
          {conflict.fields.map((field) => (
            <div key={field} data-testid={`conflict-${field}`}>
              <dt>{label(field)}</dt>
              <dd>
                <span>
                  {t('conflict.theirs')}
                  {colon}
                  <b data-testid="theirs">
                    {text(field, (conflict.theirs as Record<string, unknown>)[field])}
                  </b>
                </span>
                <span>
                  {t('conflict.mine')}
                  {colon}
                  <b data-testid="mine">{text(field, (form as Record<string, unknown>)[field])}</b>
                </span>
              </dd>
            </div>
          ))}
        </dl>
      )}
      <div class="tight-row">
        <button type="button" disabled={saving} onClick={onUseTheirs} data-testid="use-theirs">
          {t('conflict.useTheirs')}
        </button>
        <ActionButton className="primary" loading={saving} onClick={onKeepMine} testId="keep-mine">
          {t('conflict.keepMine')}
        </ActionButton>
      </div>
    </section>
  );
}
