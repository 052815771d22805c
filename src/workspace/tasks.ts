import { ceoAdapter, queueCeoRequest } from '../engine/ceo-queue.js';
import { invalid, refused } from '../errors.js';
import { CEO_AGENT_ID, CEO_OFFICE_ID, DEFAULT_WORKFLOW_ID, type Task, type TaskStatus } from '../store/index.js';
import { nowIso, recordEvent, saveEdit, saveNew, type Workspace } from './context.js';
import {
  actionRefused,
  getOr404,
  productName,
  requireActiveEmployee,
  requireDepartment,
  requireEmployee,
  requireProduct,
  requireWorkflow,
  runtimeConfig,
} from './lookups.js';
import { titleFromIdea, writeSpec } from './spec-writer.js';
import {
  has,
  integer,
  nullableText,
  objectBody,
  oneOf,
  refuseUnknown,
  requiredText,
  text,
  textList,
  type Body,
} from './validate.js';
import { assertVersion } from './versions.js';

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

export interface NewTaskFields {
  title: string;
  description: string;
  product_id: string | null;
  assignee_employee_id: string;
  department_id?: string;
  attachments?: string[];
  uploads?: string[];
  auto_generate_spec?: boolean;
  preferred_assignee_employee_id?: string | null;
  status?: TaskStatus;
  extra?: Partial<Task>;
}

/** A new task record with the workspace's defaults; `fields.extra` overrides any of them. */
export function buildTask(workspace: Workspace, id: string, fields: NewTaskFields): Task {
  const now = nowIso();
  const config = runtimeConfig(workspace);
  const assignee = workspace.store.get('employees', fields.assignee_employee_id) as
    { department_id?: string } | undefined;
  return {
    id,
    title: fields.title,
    description: fields.description,
    goal: '',
    context: '',
    scope: [],
    out_of_scope: [],
    acceptance_criteria: [],
    required_evidence: [],
    requested_actions: [],
    status: fields.status ?? 'idea',
    product_id: fields.product_id,
    department_id: fields.department_id ?? assignee?.department_id ?? CEO_OFFICE_ID,
    assignee_employee_id: fields.assignee_employee_id,
    reviewer_employee_id: CEO_AGENT_ID,
    workflow_id: DEFAULT_WORKFLOW_ID,
    schedule_run_id: null,
    run_index: null,
    scheduled_for: null,
    template_version: null,
    scheduled_at: '',
    timeout_seconds: config.default_task_timeout_seconds,
    attempt_count: 0,
    max_attempts: config.default_max_attempts,
    report_path: null,
    blocked_reason: null,
    failure_reason: null,
    attachments: fields.attachments ?? [],
    uploads: fields.uploads ?? [],
    auto_generate_spec: fields.auto_generate_spec ?? false,
    preferred_assignee_employee_id: fields.preferred_assignee_employee_id ?? null,
    created_at: now,
    updated_at: now,
    ...fields.extra,
  };
}

export function allocateTaskId(workspace: Workspace): string {
  return workspace.store.transaction(() => `task-${workspace.store.nextNumber('task')}`);
}

/** Inserts a new task with its event; the caller may pass a pre-allocated id. */
export function insertTask(workspace: Workspace, fields: NewTaskFields, id?: string): Task {
  return workspace.store.transaction(() => {
    const taskId = id ?? `task-${workspace.store.nextNumber('task')}`;
    return saveNew(workspace, 'tasks', buildTask(workspace, taskId, fields));
  });
}

/** Fills a task's spec fields from its description and moves it to `spec`. */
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

function moveTask(workspace: Workspace, task: Task, to: TaskStatus, changes: Partial<Task> = {}): Task {
  const updated: Task = { ...task, ...changes, status: to, updated_at: nowIso() };
  workspace.store.update('tasks', updated);
  workspace.store.bump('tasks');
  const type = to === 'blocked' ? 'task.blocked' : to === 'archived' ? 'task.archived' : 'task.updated';
  recordEvent(workspace, type, 'task', task.id, `Task ${task.id} moved to ${to}`);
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
          return task;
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
      default:
        return moveTask(workspace, task, to);
    }
  });
}

/** Asks for the spec of an idea that was just created (auto_generate_spec): the CEO agent's or the built-in writer's. */
export function specImmediately(workspace: Workspace, task: Task): Task {
  try {
    return runTaskAction(workspace, task.id, 'spec', {});
  } catch {
    // The idea stays an idea (the failed spec rolled back) and can be specified from the board.
    return workspace.store.get<Task>('tasks', task.id) ?? task;
  }
}

const TEXT_FIELDS = ['title', 'description', 'goal', 'context', 'scheduled_at'] as const;
const LIST_FIELDS = ['scope', 'out_of_scope', 'acceptance_criteria', 'required_evidence', 'requested_actions'] as const;
const PATCHABLE = [
  ...TEXT_FIELDS,
  ...LIST_FIELDS,
  'product_id',
  'department_id',
  'assignee_employee_id',
  'reviewer_employee_id',
  'workflow_id',
  'timeout_seconds',
  'max_attempts',
] as const;

/** Validates the editable fields of a task body into a change set. */
function parseTaskFields(workspace: Workspace, body: Body): Partial<Task> {
  const changes: Partial<Task> = {};
  for (const field of TEXT_FIELDS) {
    if (has(body, field)) changes[field] = text(body[field], field);
  }
  if (has(body, 'title') && String(changes.title).trim() === '') throw invalid('title must not be empty.');
  for (const field of LIST_FIELDS) {
    if (has(body, field)) changes[field] = textList(body[field], field);
  }
  if (has(body, 'product_id')) {
    const productId = body.product_id === '' ? null : nullableText(body.product_id, 'product_id');
    if (productId) requireProduct(workspace, productId);
    changes.product_id = productId;
  }
  if (has(body, 'department_id')) {
    changes.department_id = requiredText(body.department_id, 'department_id');
    requireDepartment(workspace, changes.department_id);
  }
  for (const field of ['assignee_employee_id', 'reviewer_employee_id'] as const) {
    if (has(body, field)) {
      changes[field] = requiredText(body[field], field);
      requireEmployee(workspace, changes[field], field);
    }
  }
  if (has(body, 'workflow_id')) {
    changes.workflow_id = requiredText(body.workflow_id, 'workflow_id');
    requireWorkflow(workspace, changes.workflow_id);
  }
  if (has(body, 'timeout_seconds')) {
    changes.timeout_seconds = integer(body.timeout_seconds, 'timeout_seconds', 1, 7 * 24 * 3600);
  }
  if (has(body, 'max_attempts')) {
    changes.max_attempts = integer(body.max_attempts, 'max_attempts', 1, 100);
  }
  return changes;
}

export function patchTask(workspace: Workspace, id: string, rawBody: unknown, expected?: number): Task {
  const body = objectBody(rawBody);
  refuseUnknown(
    body,
    PATCHABLE,
    'a task edit may change only its texts, lists, people, product, workflow, timeout and attempts; use the task actions to change its status.',
  );
  const changes = parseTaskFields(workspace, body);
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'tasks', expected);
    const task = getOr404(workspace.store.get<Task>('tasks', id), 'task', id);
    return saveEdit(workspace, 'tasks', task, { ...task, ...changes, updated_at: nowIso() });
  });
}

/** POST /api/tasks: a task from JSON; it starts as an idea unless it brings its spec. */
export function createTaskFromBody(workspace: Workspace, rawBody: unknown): Task {
  const body = objectBody(rawBody);
  refuseUnknown(
    body,
    [...PATCHABLE, 'status', 'attachments'],
    'a new task takes the editable task fields, status (idea or spec) and attachments.',
  );
  const fields = parseTaskFields(workspace, body);
  const description = fields.description ?? '';
  if ((fields.title ?? '').trim() === '' && description.trim() === '') {
    throw invalid('A task needs a title or a description.');
  }
  const status = has(body, 'status') ? oneOf(body.status, 'status', ['idea', 'spec'] as const) : 'idea';
  const assignee = fields.assignee_employee_id ?? CEO_AGENT_ID;
  const attachments = has(body, 'attachments') ? textList(body.attachments, 'attachments') : [];
  const extra = { ...fields };
  if (!fields.title?.trim()) delete extra.title;
  return insertTask(workspace, {
    title: fields.title?.trim() ? fields.title : titleFromIdea(description),
    description,
    product_id: fields.product_id ?? null,
    assignee_employee_id: assignee,
    attachments,
    status,
    extra,
  });
}
