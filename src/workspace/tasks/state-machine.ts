/** Where a task may go from each status, and the board's task actions that move it there. */
import { ceoAdapter, queueCeoRequest } from '../../engine/ceo-queue.js';
import { setAsideAttempts } from '../../engine/earlier-attempts.js';
import { refused } from '../../errors.js';
import type { Task, TaskStatus } from '../../store/index.js';
import { event, nowIso, type Workspace } from '../context.js';
import { actionRefused, getOr404, productName, requireActiveEmployee } from '../lookups.js';
import type { Employee } from '../../store/index.js';
import { writeSpec } from '../spec-writer.js';
import { specRequested, stopTask } from './running-actions.js';
import { canRunWork, suggestedAssignee } from '../workers.js';
import { nullableText, objectBody, oneOf, requiredText } from '../validate.js';
import { assertVersion } from '../versions.js';

export const TASK_ACTIONS = ['spec', 'assign', 'block', 'cancel', 'archive', 'run_again', 'stop'] as const;
export type TaskAction = (typeof TASK_ACTIONS)[number];

/** Which statuses each action starts from, and where it leads. */
const ACTION_RULES: Record<TaskAction, { from: TaskStatus[]; to: TaskStatus }> = {
  spec: { from: ['idea'], to: 'spec' },
  assign: { from: ['spec'], to: 'assigned' },
  block: { from: ['assigned'], to: 'blocked' },
  cancel: { from: ['assigned', 'blocked', 'failed'], to: 'cancelled' },
  archive: { from: ['reported', 'blocked', 'failed'], to: 'archived' },
  // Back in the queue with a fresh count of attempts; the earlier attempts' files are kept.
  run_again: { from: ['failed', 'blocked'], to: 'assigned' },
  // The engine sees the task leave `running` and ends the run's processes.
  stop: { from: ['running'], to: 'blocked' },
};

export function actionsAllowed(status: TaskStatus): TaskAction[] {
  return TASK_ACTIONS.filter((action) => ACTION_RULES[action].from.includes(status));
}

/**
 * Who the written spec names: the person's preferred employee, or the current assignee when it can
 * run work, else the first employee who can (empty when nobody can, never one who would block).
 */
function specAssignee(workspace: Workspace, task: Task): string {
  if (task.preferred_assignee_employee_id) return task.assignee_employee_id;
  const current = workspace.store.get<Employee>('employees', task.assignee_employee_id);
  if (current && canRunWork(workspace, current)) return current.id;
  return suggestedAssignee(workspace);
}

/** Fills a task's spec fields from its description. */
function applySpec(workspace: Workspace, task: Task): Task {
  if (task.description.trim() === '') {
    throw refused(`Task ${task.id} has no description to write a spec from; edit its description first.`);
  }
  const spec = writeSpec({
    description: task.description,
    productName: productName(workspace, task.product_id),
    attachments: task.attachments,
    uploads: task.uploads,
  });
  return {
    ...task,
    assignee_employee_id: specAssignee(workspace, task),
    goal: spec.goal,
    context: spec.context,
    scope: spec.scope,
    out_of_scope: spec.out_of_scope,
    acceptance_criteria: spec.acceptance_criteria,
    required_evidence: spec.required_evidence,
    requested_actions: spec.requested_actions,
    spec_error: null,
    spec_pending: false,
  };
}

/** The event type a move to `to` is filed under. */
function moveEventType(to: TaskStatus): string {
  if (to === 'blocked') return 'task.blocked';
  if (to === 'archived') return 'task.archived';
  return 'task.updated';
}

/** Moves a task to `to` through the change path, filed as "Task … moved to …". */
export function moveTask(workspace: Workspace, task: Task, to: TaskStatus, changes: Partial<Task> = {}): Task {
  const updated: Task = { ...task, ...changes, status: to, updated_at: nowIso() };
  workspace.store.change('tasks', updated, event(moveEventType(to), 'task', task.id, `Task ${task.id} moved to ${to}`));
  return updated;
}

/** A failed or blocked task queued again by the person, with a fresh count of attempts. */
function runAgain(workspace: Workspace, task: Task): Task {
  setAsideAttempts(workspace.hq, task.id);
  const updated: Task = {
    ...task,
    status: 'assigned',
    attempt_count: 0,
    blocked_reason: null,
    failure_reason: null,
    updated_at: nowIso(),
  };
  workspace.store.change(
    'tasks',
    updated,
    event('task.run_again', 'task', task.id, `Task ${task.id} queued to run again`),
  );
  return updated;
}

export function runTaskAction(
  workspace: Workspace,
  id: string,
  rawAction: unknown,
  rawPayload: unknown,
  expected?: number,
): Task {
  const action = oneOf(rawAction, 'action', TASK_ACTIONS);
  const payload = objectBody(rawPayload, 'payload');
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'tasks', expected);
    const task = getOr404(workspace.store.get<Task>('tasks', id), 'task', id);
    if (!ACTION_RULES[action].from.includes(task.status)) {
      throw actionRefused('task', id, action, task.status, actionsAllowed(task.status));
    }
    const to = ACTION_RULES[action].to;
    switch (action) {
      case 'spec':
        // With an adapter of its own the CEO agent writes the spec in the background.
        if (ceoAdapter(workspace.store)) {
          queueCeoRequest(workspace.store, task, 'spec');
          return specRequested(workspace, task);
        }
        return moveTask(workspace, applySpec(workspace, task), to);
      case 'assign': {
        const employeeId = requiredText(payload.employee_id, 'payload.employee_id', { max: 200 });
        const employee = requireActiveEmployee(workspace, employeeId, 'payload.employee_id');
        return moveTask(workspace, task, to, {
          assignee_employee_id: employee.id,
          department_id: employee.department_id || task.department_id,
        });
      }
      case 'block': {
        const reason = nullableText(payload.reason, 'payload.reason') ?? 'Blocked from the work board.';
        return moveTask(workspace, task, to, { blocked_reason: reason });
      }
      case 'run_again':
        return runAgain(workspace, task);
      case 'stop':
        return stopTask(workspace, task, payload);
      default:
        return moveTask(workspace, task, to);
    }
  });
}

/**
 * Asks for the spec of an idea just created (auto_generate_spec): the CEO agent's, in the
 * background, when it has an adapter, else the built-in writer's at once. Call it inside the
 * transaction that created the idea: a failed spec rolls back only its own savepoint, and the
 * idea is kept, to be specified from the board.
 */
export function specImmediately(workspace: Workspace, task: Task): Task {
  try {
    return runTaskAction(workspace, task.id, 'spec', {});
  } catch {
    return task;
  }
}
