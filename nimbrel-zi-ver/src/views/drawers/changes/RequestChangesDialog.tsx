import { useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { api } from '../../../api/client';
import type { RunAction } from '../../../shell/view-props';
import { TextAreaField } from '../../../widgets/fields';
import { FormFrame } from '../../../widgets/FormFrame';
import { Modal } from '../../../widgets/Modal';
import { useFormSave } from '../../forms/useFormSave';

const COMMENT_MAX = 20_000;

/** The person's review comment, sent back to the employee; closes once the request and reload succeeded. */
export function RequestChangesDialog({
  taskId,
  initial,
  run,
  onClose,
  t,
}: {
  taskId: string;
  initial: string;
  run: RunAction;
  onClose: () => void;
  t: Translate;
}) {
  const [comment, setComment] = useState(initial);
  const { saving, refusal, save, refuse } = useFormSave(run, onClose);
  const submit = () => {
    const text = comment.trim();
    if (text === '') return refuse(t('form.required'));
    if (text.length > COMMENT_MAX) return refuse(`${t('changes.comment')}: ≤ ${COMMENT_MAX}`);
    void save(() => api.taskAction(taskId, 'request_changes', { comment: text }));
  };
  return (
    <Modal title={t('changes.requestChanges')} onClose={onClose} t={t} locked={saving}>
      <FormFrame
        title={t('changes.requestChanges')}
        embedded
        saving={saving}
        error={refusal}
        onSave={submit}
        onCancel={onClose}
        t={t}
      >
        <TextAreaField label={t('changes.comment')} value={comment} onChange={setComment} />
      </FormFrame>
    </Modal>
  );
}
