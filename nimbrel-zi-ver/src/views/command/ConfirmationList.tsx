import { Check, X } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { fieldLabel, statusLabel } from '../../format/labels';
import { asText, stringList } from '../../format/text';
import { actionKey } from '../../model/actions';
import { specPatchOf } from '../../model/board-filter';
import type { Confirmation } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { ActionButton } from '../../widgets/buttons';
import { DetailList, InfoGrid, Pagination } from '../../widgets/display';
import { usePage } from './usePage';

export interface ConfirmationListProps {
  confirmations: readonly Confirmation[];
  run: RunAction;
  pendingAction: string | null;
  t: Translate;
}

/** Pending confirmations, 8 a page, each approved or rejected through the runner. */
export function ConfirmationList({ confirmations, run, pendingAction, t }: ConfirmationListProps) {
  const page = usePage(confirmations);
  if (confirmations.length === 0) return <p class="muted">{t('confirm.empty')}</p>;
  const decide = (id: string, decision: 'approve' | 'reject') =>
    void run(
      () => (decision === 'approve' ? api.approve(id) : api.reject(id, t('confirm.rejectReason'))),
      actionKey('confirmation', id, decision),
    );
  return (
    <>
      <div class="list">
        {page.items.map((item) => (
          <article class="list-item" key={item.id} data-testid="confirmation">
            <div class="confirm-body">
              <strong>{item.action}</strong>
              <span class="muted">
                {item.task_id} -&gt;{' '}
                {item.target_status ? statusLabel(item.target_status, t) : t('confirm.na')}
              </span>
              <SpecPatchPreview payload={item.payload} t={t} />
            </div>
            <div class="tight-row">
              <ActionButton
                className="primary"
                loading={pendingAction === actionKey('confirmation', item.id, 'approve')}
                onClick={() => decide(item.id, 'approve')}
              >
                <Check size={16} aria-hidden="true" />
                {t('confirm.approve')}
              </ActionButton>
              <ActionButton
                loading={pendingAction === actionKey('confirmation', item.id, 'reject')}
                onClick={() => decide(item.id, 'reject')}
              >
                <X size={16} aria-hidden="true" />
                {t('confirm.reject')}
              </ActionButton>
            </div>
          </article>
        ))}
      </div>
      <Pagination
        page={page.page}
        pageCount={page.pageCount}
        total={confirmations.length}
        onPage={page.setPage}
        t={t}
      />
    </>
  );
}

function SpecPatchPreview({ payload, t }: { payload: unknown; t: Translate }) {
  const patch = specPatchOf(payload);
  if (!patch) return null;
  return (
    <details class="spec-preview">
      <summary>{t('confirm.previewSpec')}</summary>
      <InfoGrid
        items={[
          [fieldLabel('goal', t), asText(patch.goal)],
          [fieldLabel('assignee_employee_id', t), asText(patch.assignee_employee_id)],
        ]}
      />
      <DetailList title={fieldLabel('scope', t)} items={stringList(patch.scope)} t={t} />
      <DetailList
        title={fieldLabel('acceptance_criteria', t)}
        items={stringList(patch.acceptance_criteria)}
        t={t}
      />
    </details>
  );
}
