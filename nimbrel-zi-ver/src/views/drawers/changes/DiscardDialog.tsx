import { useState } from 'preact/hooks';
import { Trash2 } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../../../api/client';
import type { RunAction } from '../../../shell/view-props';
import { ActionButton } from '../../../widgets/buttons';
import { Modal } from '../../../widgets/Modal';
import { fill } from './words';

/** Asks before a branch is discarded; closes once the discard and the reload succeeded. */
export function DiscardDialog({
  taskId,
  branch,
  run,
  onClose,
  t,
}: {
  taskId: string;
  branch: string;
  run: RunAction;
  onClose: () => void;
  t: Translate;
}) {
  const [busy, setBusy] = useState(false);
  const discard = async () => {
    setBusy(true);
    const done = await run(() => api.taskAction(taskId, 'discard'));
    setBusy(false);
    if (done) onClose();
  };
  return (
    <Modal title={t('changes.discard')} onClose={onClose} t={t} locked={busy}>
      <p>{fill(t, 'changes.discardQuestion', { branch })}</p>
      <div class="modal-actions">
        <ActionButton
          className="danger"
          loading={busy}
          onClick={() => void discard()}
          testId="discard-confirm"
        >
          <Trash2 size={16} aria-hidden="true" />
          {t('changes.discardConfirm')}
        </ActionButton>
        <button type="button" disabled={busy} onClick={onClose}>
          {t('form.cancel')}
        </button>
      </div>
    </Modal>
  );
}
