/** `request_changes`: the person's review sends the task back to its employee, on the same branch. */
import { setAsideAttempts } from '../../engine/earlier-attempts.js';
import type { Task } from '../../store/index.js';
import { event, nowIso, type Workspace } from '../context.js';
import { requiredText, type Body } from '../validate.js';

export const REVIEW_COMMENT_MAX = 20_000;

/**
 * Back to assigned with a fresh count of attempts (the earlier attempts' files set aside, as for a
 * run again); the comment is kept on the task for the next prompt and the task's history.
 */
export function requestChanges(workspace: Workspace, task: Task, payload: Body): Task {
  const comment = requiredText(payload.comment, 'payload.comment', { max: REVIEW_COMMENT_MAX }).trim();
  setAsideAttempts(workspace.hq, task.id);
  const requested_at = nowIso();
  const updated: Task = {
    ...task,
    status: 'assigned',
    attempt_count: 0,
    blocked_reason: null,
    failure_reason: null,
    review_requests: [...(task.review_requests ?? []), { comment, requested_at }],
    updated_at: requested_at,
  };
  workspace.store.change(
    'tasks',
    updated,
    event('task.changes_requested', 'task', task.id, `Changes requested on task ${task.id}`),
  );
  return updated;
}
