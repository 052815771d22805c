/** New task records: the workspace's defaults, id allocation and the insert through the change path. */
import {
  CEO_AGENT_ID,
  CEO_OFFICE_ID,
  DEFAULT_WORKFLOW_ID,
  type Employee,
  type Task,
  type TaskStatus,
} from '../../store/index.js';
import { nowIso, saveNew, type Workspace } from '../context.js';
import { runtimeConfig } from '../lookups.js';

/** A task's `timeout_seconds` when it has no limit of its own. */
export const NO_OWN_TIMEOUT = 0;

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
  const assignee = workspace.store.get<Employee>('employees', fields.assignee_employee_id);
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
    timeout_seconds: NO_OWN_TIMEOUT,
    attempt_count: 0,
    max_attempts: config.default_max_attempts,
    report_path: null,
    blocked_reason: null,
    failure_reason: null,
    spec_error: null,
    spec_pending: false,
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
