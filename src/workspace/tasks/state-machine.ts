/** Where a task may go from each status, and the board's task actions that move it there. */
import { refused } from '../../errors.js';
import type { Task, TaskStatus } from '../../store/index.js';
import { event, nowIso, type Workspace } from '../context.js';
import { actionRefused, getOr404, productName, requireActiveEmployee } from '../lookups.js';
import { writeSpec } from '../spec-writer.js';
import { nullableText, objectBody, oneOf, requiredText } from '../validate.js';
import { assertVersion } from '../versions.js';

export const TASK_ACTIONS = ['spec', 'assign', 'block', 'cancel', 'archive'] as const;
export type TaskAction = (typeof TASK_ACTIONS)[number];

/** Which statuses each action starts from, and where it leads. */
const ACTION_RULES: Record<TaskAction, { from: TaskStatus[]; to: TaskStatus }> = {
  spec: { from: ['idea'], to: 'spec' },
  assign: { from: ['spec'], to: 'assigned' },
  block: { from: ['assigned'], to: 'blocked' },
  cancel: { from: ['assigned', 'blocked', 'failed'], to: 'cancelled' },
  archive: { from: ['reported', 'blocked', 'failed'], to: 'archived' },
};

export function actionsAllowed(status: TaskStatus): TaskAction[] {
  return TASK_ACTIONS.filter((action) => ACTION_RULES[action].from.includes(status));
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
    goal: spec.goal,
    context: spec.context,
    scope: spec.scope,
    out_of_scope: spec.out_of_scope,
    acceptance_criteria: spec.acceptance_criteria,
    required_evidence: spec.required_evidence,
    requested_actions: spec.requested_actions,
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
      default:
        return moveTask(workspace, task, to);
    }
  });
}

/**
 * Runs the built-in spec writer on an idea just created (auto_generate_spec). Call it inside the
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
