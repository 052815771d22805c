/**
 * The workspace snapshot and its records as the UI reads them. Field names are the service's
 * JSON keys, used verbatim; the service's records may carry more members than the UI reads.
 */
import type { ReviewRequest, TaskBranchSummary } from './changes';

export type TaskStatus =
  'idea' | 'spec' | 'assigned' | 'running' | 'reported' | 'blocked' | 'failed' | 'cancelled' | 'archived';

export type ScheduleStatus =
  'draft' | 'active' | 'specifying' | 'spec_failed' | 'paused' | 'archived' | 'completed';

export type Cadence = 'once' | 'daily' | 'weekly' | 'monthly';

export type EntityStatus = 'active' | 'paused' | 'archived';

/** Status words the service may produce beyond the known ones are shown by the label fallbacks. */
type Open<T extends string> = T | (string & Record<never, never>);

export interface RuntimeInfo {
  alive: boolean;
  /** "paused" or "running"; older services send only `alive`. */
  status?: string;
  paused?: boolean;
  /** Why the runtime is paused: "budget exhausted", or the person's own reason (may be empty). */
  paused_reason?: string | null;
}

export interface Counts {
  running_tasks?: number;
  active_schedules?: number;
  active_products?: number;
  active_employees?: number;
  reports?: number;
  [member: string]: number | undefined;
}

export interface EntityVersions {
  tasks?: number;
  schedules?: number;
  employees?: number;
  products?: number;
  [member: string]: number | undefined;
}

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
  status: Open<TaskStatus>;
  product_id: string | null;
  department_id: string;
  assignee_employee_id: string;
  reviewer_employee_id: string;
  workflow_id: string;
  schedule_id?: string;
  schedule_run_id?: string | null;
  run_index?: number | null;
  scheduled_for?: string | null;
  template_version?: number | null;
  scheduled_at: string;
  timeout_seconds: number;
  attempt_count: number;
  max_attempts: number;
  report_path: string | null;
  blocked_reason: string | null;
  failure_reason: string | null;
  /** What every attempt of the task cost, in US dollars. */
  cost_usd?: number;
  branch?: TaskBranchSummary;
  review_requests?: ReviewRequest[];
  /** Why the last spec or revision attempt failed; null once a new one starts or one succeeds. */
  spec_error?: string | null;
  /** The CEO agent's spec of this idea is queued or running. */
  spec_pending?: boolean;
  created_at: string;
  updated_at: string;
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
  status: Open<TaskStatus>;
  task_id: string;
  report_path?: string;
}

export interface Schedule {
  id: string;
  name: string;
  raw_idea: string;
  status: Open<ScheduleStatus>;
  cadence: Open<Cadence>;
  next_run_at: string;
  end_at: string | null;
  timezone: string;
  template_version: number;
  task_template: TaskTemplate | null;
  run_history: ScheduleRun[];
  last_report_path: string | null;
  spec_error: string | null;
}

export interface SpecPatch {
  goal?: string;
  assignee_employee_id?: string;
  scope?: string[];
  acceptance_criteria?: string[];
}

export interface Confirmation {
  id: string;
  status: string;
  action: string;
  task_id: string;
  target_status: Open<TaskStatus> | null;
  payload?: unknown;
}

export interface WorkspaceEvent {
  type?: string;
  entity_type?: string;
  entity_id?: string;
  /** The task's title or the record's name when the event was filed. */
  entity_title?: string;
  summary?: string;
  timestamp?: string;
  file?: string;
}

export interface Employee {
  id: string;
  name: string;
  display_name?: string;
  status: Open<EntityStatus>;
  role: string;
  role_template?: string;
  prompt?: string;
  adapter_id: string;
  model_profile_id: string;
  department_id: string;
  max_concurrent_tasks: number;
  is_system?: boolean;
  deletable?: boolean;
}

export interface Product {
  id: string;
  name: string;
  type: string;
  status: Open<EntityStatus>;
  stage: string;
  owner_employee_id: string;
  asset_uri: string;
  setup_command?: string[];
  copy_files?: string[];
  is_system?: boolean;
  deletable?: boolean;
}

export interface Department {
  id: string;
  name?: string;
  display_name?: string;
}

export interface Workflow {
  id: string;
  name?: string;
}

export interface AdapterRef {
  id: string;
  status: string;
}

export interface DocumentSummary {
  path: string;
  title: string;
  updated_at: string;
  task_id?: string;
  excerpt: string;
}

export interface MemoryEntry {
  path: string;
  title: string;
  excerpt: string;
  updated_at: string;
  task_id?: string;
  kind?: string;
  entity_id?: string;
}

export interface BrainPage {
  path: string;
  title: string;
  kind: string;
  product_id?: string;
  employee_id?: string;
  updated_at: string;
  source_count: number;
  confidence?: string;
  excerpt: string;
}

export interface BrainRecordRef {
  path: string;
  title: string;
  updated_at: string;
}

export interface BrainSummary {
  pages: BrainPage[];
  recent_context_packs: BrainRecordRef[];
  recent_patches: BrainRecordRef[];
  lint_status?: { status?: string } | null;
}

export interface Snapshot {
  generated_at: string;
  runtime: RuntimeInfo;
  counts: Counts;
  entity_versions?: EntityVersions;
  tasks: Task[];
  schedules: Schedule[];
  confirmations: Confirmation[];
  events: WorkspaceEvent[];
  employees: Employee[];
  products: Product[];
  departments: Department[];
  workflows: Workflow[];
  adapters: AdapterRef[];
  reports: DocumentSummary[];
  dashboards: DocumentSummary[];
  memory: MemoryEntry[];
  brain?: BrainSummary;
}

/** The result of `board`: the part of the snapshot that the board polls. */
export interface BoardUpdate {
  generated_at: string;
  runtime: RuntimeInfo;
  counts?: Counts;
  entity_versions?: EntityVersions;
  tasks: Task[];
  schedules: Schedule[];
  confirmations: Confirmation[];
  reports: DocumentSummary[];
}

/** A document as `document` and `brainDocument` return it. */
export interface DocumentDownload {
  path: string;
  name: string;
  size: number;
}

export interface DocumentContent {
  path: string;
  title: string;
  markdown: string;
  downloads?: DocumentDownload[];
}

/** The settings document of `settings` (Parts 3.14, 3.15). */
export interface RuntimeConfig {
  max_parallel_tasks: number;
  default_task_timeout_seconds: number;
  default_max_attempts: number;
  schedule_interval_seconds: number;
  heartbeat_interval_seconds: number;
  stale_heartbeat_seconds: number;
  daily_budget_usd: number | null;
  spent_budget_usd: number;
  updated_at: string;
}

export interface AdapterDefinition {
  id: string;
  command?: string;
  args?: string[];
  status: string;
  capabilities?: string[];
  healthcheck?: { command: string; args: string[] } | null;
  /** Folders outside the HQ its runs may write in the sandbox. */
  writable_paths?: string[];
}

export interface AdapterPreset {
  id: string;
  name: string;
  command: string;
  status: string;
  registered_adapter_id: string;
  message: string;
}

export interface SettingsDocument {
  runtime_config: RuntimeConfig;
  runtime_version: number;
  adapters: AdapterDefinition[];
  adapter_usage: Record<string, { active_employees: number }>;
  adapter_presets: AdapterPreset[];
  adapter_version: number;
}

export interface CheckResult {
  ok: boolean;
  command: string;
  args: string[];
  message: string;
  stdout_tail?: string;
  stderr_tail?: string;
}

/** The record that `createIdea` and `createIdeaUpload` return. */
export interface CreatedIdea {
  id: string;
  status: string;
}

/** A slice of an attempt's output (stdout and stderr as they arrived), read by byte offset. */
export interface TaskOutput {
  task_id: string;
  attempt: number;
  offset: number;
  next_offset: number;
  size: number;
  text: string;
  /** The attempt has ended: nothing more will be written. */
  done: boolean;
}
