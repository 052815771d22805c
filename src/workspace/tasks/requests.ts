/** Task bodies from the API: the editable fields, checked, for POST /api/tasks and PATCH /api/tasks/:id. */
import { invalid } from '../../errors.js';
import { CEO_AGENT_ID, type Task } from '../../store/index.js';
import { nowIso, saveEdit, type Workspace } from '../context.js';
import { getOr404, requireDepartment, requireEmployee, requireProduct, requireWorkflow } from '../lookups.js';
import { titleFromIdea } from '../spec-writer.js';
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
} from '../validate.js';
import { assertVersion } from '../versions.js';
import { insertTask, NO_OWN_TIMEOUT } from './factory.js';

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

/** A task's own time limit: 0 (the form's emptied field) or null leaves it to the adapter and the runtime. */
function ownTimeout(value: unknown): number {
  if (value === null || value === 0) return NO_OWN_TIMEOUT;
  return integer(value, 'timeout_seconds', 1, 7 * 24 * 3600);
}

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
  if (has(body, 'timeout_seconds')) changes.timeout_seconds = ownTimeout(body.timeout_seconds);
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
