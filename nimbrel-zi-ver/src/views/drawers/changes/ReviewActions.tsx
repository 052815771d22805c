import { useState } from 'preact/hooks';
import { Download, GitMerge, MessageSquare, Trash2 } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { api } from '../../../api/client';
import { actionKey } from '../../../model/actions';
import type { TaskChanges } from '../../../model/changes';
import type { Task } from '../../../model/types';
import type { RunAction } from '../../../shell/view-props';
import { ActionButton } from '../../../widgets/buttons';
import { SelectField } from '../../../widgets/fields';
import { DiscardDialog } from './DiscardDialog';
import { RequestChangesDialog } from './RequestChangesDialog';
import { fill, mergeRefusal } from './words';

const STRATEGIES = ['merge', 'squash'] as const;
/** Statuses from which the person can send the work back with a comment. */
export const REVIEWABLE = ['reported', 'failed'];

export interface ReviewActionsProps {
  task: Task;
  changes: TaskChanges;
  employeeName: string;
  busy: boolean;
  pendingAction: string | null;
  run: RunAction;
  reload: () => Promise<TaskChanges | null>;
  t: Translate;
}

/** Merge (with its strategy), request changes, ask to resolve conflicts, discard, download the patch. */
export function ReviewActions({
  task,
  changes,
  employeeName,
  busy,
  pendingAction,
  run,
  reload,
  t,
}: ReviewActionsProps) {
  const [strategy, setStrategy] = useState<(typeof STRATEGIES)[number]>('merge');
  const [comment, setComment] = useState<string | null>(null);
  const [discarding, setDiscarding] = useState(false);
  const open = changes.state === 'open' && task.status !== 'running';
  const reviewable = REVIEWABLE.includes(task.status);
  const base = changes.repository?.base_branch ?? '';
  const mergeKey = actionKey('task', task.id, 'merge');

  const merge = () =>
    void run(async () => {
      try {
        await api.taskAction(task.id, 'merge', { strategy });
      } catch (error) {
        // The conflicts the refusal names are read afresh, so the list and the section agree.
        throw mergeRefusal(error, await reload(), t);
      }
    }, mergeKey);
  const resolveComment = fill(t, 'changes.resolveComment', { base, files: changes.conflicts.join(', ') });

  return (
    <div class="review-actions">
      {open && (
        <div class="assign-row">
          <SelectField
            compact
            label={t('changes.strategy')}
            value={strategy}
            options={STRATEGIES}
            optionLabel={(value) =>
              t(value === 'squash' ? 'changes.strategy.squash' : 'changes.strategy.merge')
            }
            onChange={(value) => setStrategy(value === 'squash' ? 'squash' : 'merge')}
            t={t}
            testId="merge-strategy"
          />
          <ActionButton
            className="primary"
            disabled={busy || changes.files.length === 0}
            loading={pendingAction === mergeKey}
            onClick={merge}
            testId="merge-button"
          >
            <GitMerge size={16} aria-hidden="true" />
            {fill(t, 'changes.merge', { base })}
          </ActionButton>
        </div>
      )}
      <div class="action-grid">
        {open && reviewable && changes.conflicts.length > 0 && (
          <button type="button" class="secondary" disabled={busy} onClick={() => setComment(resolveComment)}>
            <MessageSquare size={16} aria-hidden="true" />
            {fill(t, 'changes.askResolve', { employee: employeeName })}
          </button>
        )}
        {reviewable && (
          <button type="button" disabled={busy} onClick={() => setComment('')} data-testid="request-changes">
            <MessageSquare size={16} aria-hidden="true" />
            {t('changes.requestChanges')}
          </button>
        )}
        {open && (
          <button type="button" disabled={busy} onClick={() => setDiscarding(true)}>
            <Trash2 size={16} aria-hidden="true" />
            {t('changes.discard')}
          </button>
        )}
        {changes.files.length > 0 && (
          <button type="button" onClick={() => void run(() => api.downloadTaskPatch(task.id))}>
            <Download size={16} aria-hidden="true" />
            {t('changes.download')}
          </button>
        )}
      </div>
      {comment !== null && (
        <RequestChangesDialog
          taskId={task.id}
          initial={comment}
          run={run}
          onClose={() => setComment(null)}
          t={t}
        />
      )}
      {discarding && changes.repository && (
        <DiscardDialog
          taskId={task.id}
          branch={changes.repository.branch}
          run={run}
          onClose={() => setDiscarding(false)}
          t={t}
        />
      )}
    </div>
  );
}
