/** Record shapes kept in the workspace store, under the JSON keys the UI reads. */

export const TASK_STATUSES = [
  'idea',
  'spec',
  'assigned',
  'running',
  'reported',
  'blocked',
  'failed',
  'cancelled',
  'archived',
] as const;
export type TaskStatus = (typeof TASK_STATUSES)[number];

export const SCHEDULE_STATUSES = [
  'draft',
  'active',
  'specifying',
  'spec_failed',
  'paused',
  'archived',
  'completed',
] as const;
export type ScheduleStatus = (typeof SCHEDULE_STATUSES)[number];

export const CADENCES = ['once', 'daily', 'weekly', 'monthly'] as const;
export type Cadence = (typeof CADENCES)[number];

export const ENTITY_STATUSES = ['active', 'paused', 'archived'] as const;
export type EntityStatus = (typeof ENTITY_STATUSES)[number];

export const ADAPTER_STATUSES = ['active', 'disabled', 'archived'] as const;
export type AdapterStatus = (typeof ADAPTER_STATUSES)[number];

export interface Task {
  id: string;
  title: string;
  description: string;
  goal: string;
  context: string;
  scope: string[];
  out_of_scope: string[];
  acceptance_criteria: string[];
  required_evidence: string[];
  requested_actions: string[];
  status: TaskStatus;
  product_id: string | null;
  department_id: string;
  assignee_employee_id: string;
  reviewer_employee_id: string;
  workflow_id: string;
  schedule_id?: string;
  schedule_run_id: string | null;
  run_index: number | null;
  scheduled_for: string | null;
  template_version: number | null;
  scheduled_at: string;
  /**
   * The task's own time limit in seconds; 0 when it has none (the form's empty field), so the
   * adapter's and then the runtime's default apply at each run. Older records carry the
   * default copied at their creation, which counts as their own.
   */
  timeout_seconds: number;
  attempt_count: number;
  max_attempts: number;
  report_path: string | null;
  blocked_reason: string | null;
  failure_reason: string | null;
  /** Why the CEO agent's last spec or revision of this task failed; null once asked again or done. */
  spec_error: string | null;
  /** While the CEO agent's spec of this idea is queued or being written. */
  spec_pending?: boolean;
  attachments: string[];
  uploads: string[];
  auto_generate_spec: boolean;
  preferred_assignee_employee_id: string | null;
  /** When the task first joined the dispatch queue; a retry keeps its place. Set by the engine. */
  queued_at?: string;
  /** What the task's runs cost in US dollars, summed by the engine for the periodic reports. */
  cost_usd?: number;
  /** How the task's branch stands, for the board's card; absent until the task has a branch. */
  branch?: TaskBranchSummary;
  /** What the person asked to change after reviewing the work, oldest first. */
  review_requests?: ReviewRequest[];
  created_at: string;
  updated_at: string;
}

export interface TaskBranchSummary {
  name: string;
  state: 'none' | 'open' | 'merged' | 'discarded';
  /** Commits the branch has that its base branch lacks. */
  ahead: number;
  /** Files that would conflict on merging now. */
  conflicts: number;
}

export interface ReviewRequest {
  comment: string;
  requested_at: string;
}

export interface TaskTemplate {
  goal?: string;
  context?: string;
  scope?: string[];
  acceptance_criteria?: string[];
  required_evidence?: string[];
  requested_actions?: string[];
  product_id?: string;
  assignee_employee_id?: string;
}

export interface ScheduleRun {
  schedule_run_id: string;
  status: TaskStatus;
  task_id: string;
  report_path?: string;
}

export interface Schedule {
  id: string;
  name: string;
  raw_idea: string;
  status: ScheduleStatus;
  cadence: Cadence;
  next_run_at: string;
  end_at: string | null;
  timezone: string;
  template_version: number;
  task_template: TaskTemplate | null;
  run_history: ScheduleRun[];
  last_report_path: string | null;
  spec_error: string | null;
  product_id: string | null;
  preferred_assignee_employee_id: string | null;
  attachments: string[];
  /**
   * The wall-clock time ("2026-03-29T02:30:00") in `timezone` that the runs repeat, so they keep
   * their time of day across daylight-saving changes. Older records have none: their next run stands in.
   */
  run_anchor?: string;
  created_at: string;
  updated_at: string;
}

export interface Confirmation {
  id: string;
  status: 'pending' | 'approved' | 'rejected';
  action: string;
  task_id: string;
  target_status: TaskStatus | null;
  payload: Record<string, unknown>;
  reason: string | null;
  /** The person's answer to the agent's question, given with the approval; it goes into the next run. */
  answer?: string | null;
  /** The task's blocked reason (the agent's question) when the decision was made. */
  question?: string | null;
  decided_at: string | null;
  created_at: string;
  updated_at: string;
}

export interface Employee {
  id: string;
  name: string;
  display_name?: string;
  status: EntityStatus;
  role: string;
  role_template?: string;
  prompt?: string;
  adapter_id: string;
  model_profile_id: string;
  department_id: string;
  max_concurrent_tasks: number;
  is_system: boolean;
  deletable: boolean;
  created_at: string;
  updated_at: string;
}

export interface Product {
  id: string;
  name: string;
  type: string;
  status: EntityStatus;
  stage: string;
  owner_employee_id: string;
  asset_uri: string;
  /** Run (argv, no shell) in each new worktree of the product's repository before its first attempt. */
  setup_command?: string[];
  /** Git-ignored files (such as .env) copied from the checkout into each new worktree; never committed. */
  copy_files?: string[];
  is_system: boolean;
  deletable: boolean;
  created_at: string;
  updated_at: string;
}

export interface Department {
  id: string;
  name: string;
  display_name: string;
  status: EntityStatus;
  created_at: string;
  updated_at: string;
}

export interface Workflow {
  id: string;
  name: string;
  status: EntityStatus;
  steps: string[];
  created_at: string;
  updated_at: string;
}

export interface AdapterProtocol {
  kind: string;
  executor: string;
  input_mode: string;
  output_mode: string;
  stdout_stream: string;
  stderr_stream: string;
}

export interface Adapter {
  id: string;
  command: string;
  args: string[];
  status: AdapterStatus;
  capabilities: string[];
  healthcheck: { command: string; args: string[] } | null;
  timeout_seconds: number;
  protocol: AdapterProtocol;
  preset_id: string | null;
  /** Absolute folders outside the HQ that the adapter's runs may write; none when absent. */
  writable_paths?: string[];
  created_at: string;
  updated_at: string;
}

export interface RuntimeConfig {
  id: 'runtime';
  status?: string;
  max_parallel_tasks: number;
  default_task_timeout_seconds: number;
  default_max_attempts: number;
  schedule_interval_seconds: number;
  heartbeat_interval_seconds: number;
  stale_heartbeat_seconds: number;
  daily_budget_usd: number | null;
  spent_budget_usd: number;
  /** The local day (YYYY-MM-DD) that `spent_budget_usd` counts; another day starts again from 0. */
  spent_budget_day?: string;
  paused: boolean;
  paused_reason: string | null;
  updated_at: string;
}
