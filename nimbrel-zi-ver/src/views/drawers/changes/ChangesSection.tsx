import { useId } from 'preact/hooks';
import { translateKey, type Translate } from 'src/i18n';
import { formatDateTime } from '../../../format/dates';
import type { Task } from '../../../model/types';
import type { RunAction } from '../../../shell/view-props';
import { InfoGrid } from '../../../widgets/display';
import { FileList } from './FileList';
import { ReviewActions } from './ReviewActions';
import { useTaskChanges } from './useTaskChanges';
import { fill } from './words';

export interface ChangesSectionProps {
  task: Task;
  employeeName: string;
  busy: boolean;
  pendingAction: string | null;
  run: RunAction;
  t: Translate;
}

/** What the task's branch changed, how it stands, and the review actions; only for a task with a repository. */
export function ChangesSection({ task, employeeName, busy, pendingAction, run, t }: ChangesSectionProps) {
  const headingId = useId();
  const wanted = Boolean(task.product_id || task.branch);
  const stamp = `${task.updated_at} ${JSON.stringify(task.branch ?? null)}`;
  const { changes, error, reload } = useTaskChanges(task.id, stamp, wanted);
  if (!wanted) return null;
  if (!changes) {
    if (!error) return null;
    return <p class="notice warn">{fill(t, 'changes.readFailed', { reason: error })}</p>;
  }
  const { repository } = changes;
  if (!repository) return null;
  const conflicted = changes.state === 'open' && changes.conflicts.length > 0;
  const stateText = translateKey(t, `changes.state.${changes.state}`);
  const aheadBehind = fill(t, 'changes.aheadBehindValue', { ahead: changes.ahead, behind: changes.behind });
  return (
    <section class="detail-section changes-section" aria-labelledby={headingId} data-testid="changes-section">
      <h3 id={headingId}>{t('changes.title')}</h3>
      <InfoGrid
        items={[
          [t('changes.branch'), <code>{repository.branch}</code>],
          [
            t('changes.state'),
            <span data-testid="changes-state">
              {stateText}
              {conflicted && ` · ${t('changes.state.conflicts')}`}
            </span>,
          ],
          // Once merged or discarded, the counts against the base no longer say anything useful.
          ...(changes.state === 'open' ? [[t('changes.aheadBehind'), aheadBehind] as const] : []),
          [t('changes.base'), <code>{`${repository.base_branch} @ ${repository.base.slice(0, 12)}`}</code>],
        ]}
      />
      {conflicted && (
        <div class="notice warn" data-testid="changes-conflicts">
          <p>{fill(t, 'changes.conflictsWith', { base: repository.base_branch })}</p>
          <ul>
            {changes.conflicts.map((path) => (
              <li key={path}>
                <code>{path}</code>
              </li>
            ))}
          </ul>
        </div>
      )}
      <h4>{t('changes.files')}</h4>
      <FileList
        taskId={task.id}
        files={changes.files}
        truncated={changes.truncated}
        revision={repository.head ?? ''}
        t={t}
      />
      <ReviewActions
        task={task}
        changes={changes}
        employeeName={employeeName}
        busy={busy}
        pendingAction={pendingAction}
        run={run}
        reload={reload}
        t={t}
      />
      <ReviewHistory task={task} t={t} />
    </section>
  );
}

/** The person's earlier review comments, newest first. */
function ReviewHistory({ task, t }: { task: Task; t: Translate }) {
  const requests = [...(task.review_requests ?? [])].reverse();
  if (requests.length === 0) return null;
  return (
    <>
      <h4>{t('changes.history')}</h4>
      <ol class="review-history" data-testid="review-history">
        {requests.map((request) => (
          <li key={request.requested_at}>
            <small class="muted">{formatDateTime(request.requested_at, t)}</small>
            <p>{request.comment}</p>
          </li>
        ))}
      </ol>
    </>
  );
}
