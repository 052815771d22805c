import { invalid, refused } from '../errors.js';
import { TASK_STATUSES, type Confirmation, type Task, type TaskStatus } from '../store/index.js';
import { event, nowIso, type Workspace } from './context.js';
import { getOr404 } from './lookups.js';
import { has, nullableText, objectBody, oneOf, requiredText } from './validate.js';
import { assertVersion } from './versions.js';

/** Action words appear in event sentences; keep them to one word of safe characters. */
function actionWord(action: string): string {
  return action.replace(/[^A-Za-z0-9_.]+/g, '_') || 'action';
}

const SPEC_PATCH_LISTS = [
  'scope',
  'out_of_scope',
  'acceptance_criteria',
  'required_evidence',
  'requested_actions',
] as const;

/** The longest answer or reason a person may give with a decision. */
const MAX_DECISION_TEXT = 4000;

/** Opens a confirmation that waits for the user's decision on an action of a task. */
export function requestConfirmation(workspace: Workspace, rawBody: unknown): Confirmation {
  const body = objectBody(rawBody, 'payload');
  const taskId = requiredText(body.task_id, 'task_id', { max: 200 });
  const action = requiredText(body.action, 'action', { max: 100 }).trim();
  const targetStatus =
    body.target_status === null || body.target_status === undefined
      ? null
      : oneOf(body.target_status, 'target_status', TASK_STATUSES);
  const payload = has(body, 'payload') ? objectBody(body.payload, 'payload.payload') : {};
  return workspace.store.transaction(() => {
    getOr404(workspace.store.get<Task>('tasks', taskId), 'task', taskId);
    const id = `confirmation-${workspace.store.nextNumber('confirmation')}`;
    const now = nowIso();
    const confirmation: Confirmation = {
      id,
      status: 'pending',
      action,
      task_id: taskId,
      target_status: targetStatus,
      payload,
      reason: null,
      answer: null,
      decided_at: null,
      created_at: now,
      updated_at: now,
    };
    workspace.store.change(
      'confirmations',
      confirmation,
      event('task.confirmation_required', 'task', taskId, `Confirmation required: ${actionWord(action)} for ${taskId}`),
      { create: true },
    );
    return confirmation;
  });
}

function pendingOrRefuse(workspace: Workspace, id: string, verb: string): Confirmation {
  const confirmation = getOr404(workspace.store.get<Confirmation>('confirmations', id), 'confirmation', id);
  if (confirmation.status !== 'pending') {
    throw refused(`Cannot ${verb} confirmation ${id}: it was already ${confirmation.status}.`);
  }
  return confirmation;
}

/** The spec fields a confirmation's payload proposes, read defensively. */
function specChanges(payload: Record<string, unknown>): Partial<Task> {
  const patch = payload.spec_patch;
  if (typeof patch !== 'object' || patch === null || Array.isArray(patch)) return {};
  const source = patch as Record<string, unknown>;
  const changes: Partial<Task> = {};
  if (typeof source.goal === 'string') changes.goal = source.goal;
  if (typeof source.context === 'string') changes.context = source.context;
  for (const field of SPEC_PATCH_LISTS) {
    const value = source[field];
    if (Array.isArray(value) && value.every((item) => typeof item === 'string')) changes[field] = value;
  }
  return changes;
}

/** Stores the user's decision on a pending confirmation and files it in the feed. */
function decide(
  workspace: Workspace,
  confirmation: Confirmation,
  status: 'approved' | 'rejected',
  now: string,
  reason = confirmation.reason,
  answer: string | null = confirmation.answer ?? null,
): Confirmation {
  const decided: Confirmation = { ...confirmation, status, reason, answer, decided_at: now, updated_at: now };
  const verb = status === 'approved' ? 'Approved' : 'Rejected';
  workspace.store.change(
    'confirmations',
    decided,
    event(
      `confirmation.${status}`,
      'confirmation',
      confirmation.id,
      `${verb} ${actionWord(confirmation.action)} for ${confirmation.task_id}`,
    ),
  );
  return decided;
}

/**
 * Where an approved confirmation may move a task from each status. Moving a blocked or failed task
 * back to `assigned` queues it again with a fresh count of attempts.
 */
const CONFIRMABLE_MOVES: Record<TaskStatus, readonly TaskStatus[]> = {
  idea: ['spec', 'cancelled'],
  spec: ['assigned', 'cancelled'],
  assigned: ['blocked', 'cancelled'],
  running: [],
  reported: ['archived'],
  blocked: ['assigned', 'cancelled', 'archived'],
  failed: ['assigned', 'cancelled', 'archived'],
  cancelled: ['archived'],
  archived: [],
};

function requeued(status: TaskStatus): Partial<Task> {
  return status === 'assigned' ? { attempt_count: 0, blocked_reason: null, failure_reason: null } : {};
}

/** The person's answer to the agent's question, sent with an approval: blank or absent is none. */
function answerOf(rawBody: unknown): string | null {
  const body = rawBody === undefined || rawBody === null ? {} : objectBody(rawBody);
  const answer = nullableText(body.answer, 'answer');
  if (answer === null || answer.trim() === '') return null;
  if (answer.length > MAX_DECISION_TEXT) throw invalid('The answer is too long (at most 4000 characters).');
  return answer.trim();
}

export function approveConfirmation(
  workspace: Workspace,
  id: string,
  expected?: number,
  rawBody: unknown = {},
): Confirmation {
  const answer = answerOf(rawBody);
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'confirmations', expected);
    const confirmation = pendingOrRefuse(workspace, id, 'approve');
    const task = workspace.store.get<Task>('tasks', confirmation.task_id);
    const now = nowIso();
    if (task) {
      const changes = specChanges(confirmation.payload);
      const patch = confirmation.payload.spec_patch as Record<string, unknown> | undefined;
      const assignee = typeof patch?.assignee_employee_id === 'string' ? patch.assignee_employee_id : '';
      if (assignee && workspace.store.get('employees', assignee)) changes.assignee_employee_id = assignee;
      const status: TaskStatus = confirmation.target_status ?? task.status;
      if (status !== task.status && !CONFIRMABLE_MOVES[task.status].includes(status)) {
        throw refused(
          `Cannot approve confirmation ${id}: task ${task.id} is ${task.status} and cannot move to ${status}. Reject it instead.`,
        );
      }
      if (Object.keys(changes).length > 0 || status !== task.status) {
        // A changed spec alone is announced by the decision's own event.
        const moved = status !== task.status;
        const updated: Task = { ...task, ...changes, ...(moved ? requeued(status) : {}), status, updated_at: now };
        workspace.store.change(
          'tasks',
          updated,
          moved ? event('task.updated', 'task', task.id, `Task ${task.id} moved to ${status}`) : null,
        );
      }
    }
    const asked = { ...confirmation, question: task?.blocked_reason ?? null };
    return decide(workspace, asked, 'approved', now, confirmation.reason, answer);
  });
}

export function rejectConfirmation(
  workspace: Workspace,
  id: string,
  rawBody: unknown,
  expected?: number,
): Confirmation {
  const body = objectBody(rawBody);
  const reason = nullableText(body.reason, 'reason');
  if (reason === null) {
    throw invalid('Say why the confirmation is rejected: the reason is empty.');
  }
  if (reason.length > MAX_DECISION_TEXT) throw invalid('The reason is too long (at most 4000 characters).');
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'confirmations', expected);
    const confirmation = pendingOrRefuse(workspace, id, 'reject');
    return decide(workspace, confirmation, 'rejected', nowIso(), reason);
  });
}
