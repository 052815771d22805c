import type { ComponentChildren } from 'preact';
import { Check, ShieldAlert, X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { ActionButton } from './buttons';

export interface FormFrameProps {
  title: string;
  onSave: () => void;
  onCancel: () => void;
  t: Translate;
  embedded?: boolean;
  saving?: boolean;
  /** Why the last Save was refused, shown inside the form. */
  error?: string | null;
  children?: ComponentChildren;
}

/** A form's fields in a two-column grid with Save and Cancel (at the top, or at the bottom of a dialog). */
export function FormFrame({ title, onSave, onCancel, t, embedded, saving, error, children }: FormFrameProps) {
  const buttons = (
    <>
      <ActionButton className="primary" loading={saving} onClick={onSave}>
        <Check size={16} aria-hidden="true" />
        {t('form.save')}
      </ActionButton>
      <button type="button" disabled={saving} onClick={onCancel}>
        <X size={16} aria-hidden="true" />
        {t('form.cancel')}
      </button>
    </>
  );
  return (
    <section class={embedded ? 'form-frame embedded' : 'form-frame'}>
      {!embedded && (
        <div class="panel-head">
          <h2>{title}</h2>
          <div class="tight-row">{buttons}</div>
        </div>
      )}
      {error && (
        <p class="notice error" role="alert" data-testid="form-error">
          <ShieldAlert size={16} aria-hidden="true" />
          {error}
        </p>
      )}
      <div class="form-grid">{children}</div>
      {embedded && <div class="modal-actions">{buttons}</div>}
    </section>
  );
}
