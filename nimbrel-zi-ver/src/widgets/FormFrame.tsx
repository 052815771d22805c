import type { ComponentChildren } from 'preact';
import { Check, ShieldAlert, X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { describeFailure } from '../format/service-failure';
import { ActionButton } from './buttons';
import { FailureNotice } from './FailureNotice';

export interface FormFrameProps {
  title: string;
  onSave: () => void;
  onCancel: () => void;
  t: Translate;
  embedded?: boolean;
  saving?: boolean;
  /** Why the last Save was refused before it was sent, shown inside the form. */
  error?: string | null;
  /** The failure of the last Save, shown beside the buttons. */
  failure?: unknown;
  /** More beside the buttons: what changed elsewhere after a refused Save. */
  aside?: ComponentChildren;
  children?: ComponentChildren;
}

/** A form's fields in a two-column grid with Save and Cancel (at the top, or at the bottom of a dialog). */
export function FormFrame({
  title,
  onSave,
  onCancel,
  t,
  embedded,
  saving,
  error,
  failure,
  aside,
  children,
}: FormFrameProps) {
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
  // Beside the buttons that caused them: below the fields in a dialog, under the heading otherwise.
  const notices = (
    <>
      {error && (
        <p class="notice error" role="alert" data-testid="form-error">
          <ShieldAlert size={16} aria-hidden="true" />
          {error}
        </p>
      )}
      {failure !== null && failure !== undefined && !aside && (
        <FailureNotice text={describeFailure(failure, t)} t={t} testId="form-failure" reveal />
      )}
      {aside}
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
      {!embedded && notices}
      <div class="form-grid">{children}</div>
      {embedded && notices}
      {embedded && <div class="modal-actions">{buttons}</div>}
    </section>
  );
}
