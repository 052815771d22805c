import { useId, useState } from 'preact/hooks';
import { Check, X } from 'lucide-preact';
import { knownText, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { statusLabel } from '../../format/labels';
import { actionKey } from '../../model/actions';
import { specPatchOf } from '../../model/board-filter';
import type { Confirmation, Snapshot } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { ActionButton } from '../../widgets/buttons';
import { SpecChanges } from './SpecChanges';
import { specChanges } from './spec-changes';

export interface ConfirmationItemProps {
  confirmation: Confirmation;
  snapshot: Pick<Snapshot, 'tasks' | 'employees'>;
  run: RunAction;
  pendingAction: string | null;
  t: Translate;
}

/**
 * One decision awaiting the person: which task, what the agent asks, what a revision would change, and
 * a place to answer. The answer travels with an approval into the task's next run; with a rejection it
 * is the reason given.
 */
export function ConfirmationItem({ confirmation, snapshot, run, pendingAction, t }: ConfirmationItemProps) {
  const [answer, setAnswer] = useState('');
  const answerId = useId();
  const { id, action, payload } = confirmation;
  const task = snapshot.tasks.find((record) => record.id === confirmation.task_id);
  const question = task?.blocked_reason?.trim();
  const hasPatch = specPatchOf(payload) !== undefined;
  const decide = (decision: 'approve' | 'reject') =>
    void run(
      () =>
        decision === 'approve'
          ? api.approve(id, answer.trim())
          : api.reject(id, answer.trim() || t('confirm.rejectReason')),
      actionKey('confirmation', id, decision),
    );
  return (
    <article class="list-item confirmation-item" data-testid="confirmation" data-confirmation={id}>
      <div class="confirm-body">
        <small class="eyebrow">{knownText(t, `confirm.action.${action}`) ?? action}</small>
        <strong data-testid="confirmation-title">{task?.title ?? t('confirm.unknownTask')}</strong>
        <span class="muted">
          {confirmation.task_id} -&gt;{' '}
          {confirmation.target_status ? statusLabel(confirmation.target_status, t) : t('confirm.na')}
        </span>
        {question && (
          <section>
            <h4>{t('confirm.question')}</h4>
            <p class="confirm-question" data-testid="confirmation-question">
              {question}
            </p>
          </section>
        )}
        {hasPatch && <SpecChanges changes={specChanges(payload, task)} names={snapshot} t={t} />}
        <div class="confirm-answer">
          <label for={answerId}>{t('confirm.answer')}</label>
          <textarea
            id={answerId}
            value={answer}
            maxLength={4000}
            onInput={(event) => setAnswer(event.currentTarget.value)}
            data-testid="confirmation-answer"
          />
        </div>
      </div>
      <div class="tight-row">
        <ActionButton
          className="primary"
          loading={pendingAction === actionKey('confirmation', id, 'approve')}
          onClick={() => decide('approve')}
        >
          <Check size={16} aria-hidden="true" />
          {t('confirm.approve')}
        </ActionButton>
        <ActionButton
          loading={pendingAction === actionKey('confirmation', id, 'reject')}
          onClick={() => decide('reject')}
        >
          <X size={16} aria-hidden="true" />
          {t('confirm.reject')}
        </ActionButton>
      </div>
    </article>
  );
}
