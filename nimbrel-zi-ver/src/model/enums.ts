import type { Cadence, EntityStatus, ScheduleStatus, TaskStatus } from './types';

/** Enumerations known to the UI, in display order. */
export const MAIN_FLOW_STATUSES = [
  'idea',
  'spec',
  'assigned',
  'running',
  'reported',
] as const satisfies readonly TaskStatus[];
export const OFF_FLOW_STATUSES = [
  'blocked',
  'failed',
  'cancelled',
  'archived',
] as const satisfies readonly TaskStatus[];
export const TASK_STATUSES: readonly TaskStatus[] = [...MAIN_FLOW_STATUSES, ...OFF_FLOW_STATUSES];

export const SCHEDULE_STATUSES: readonly ScheduleStatus[] = [
  'draft',
  'active',
  'specifying',
  'spec_failed',
  'paused',
  'archived',
  'completed',
];
export const BOARD_SCHEDULE_STATUSES: readonly ScheduleStatus[] = [
  'draft',
  'active',
  'specifying',
  'spec_failed',
];
export const CADENCES: readonly Cadence[] = ['once', 'daily', 'weekly', 'monthly'];
export const EMPLOYEE_STATUSES: readonly EntityStatus[] = ['active', 'paused', 'archived'];
export const PRODUCT_STATUSES: readonly EntityStatus[] = ['active', 'paused', 'archived'];

/** Task actions allowed by status, besides `spec` on `idea` and `assign` on `spec`. */
/** A task's spec fields that are lists of texts, in the order forms and views show them. */
export const SPEC_LIST_FIELDS = [
  'scope',
  'out_of_scope',
  'acceptance_criteria',
  'required_evidence',
  'requested_actions',
] as const;

export const TASK_ACTIONS_BY_STATUS: Readonly<Record<string, readonly string[]>> = {
  assigned: ['block', 'cancel'],
  running: ['stop'],
  reported: ['archive'],
  blocked: ['run_again', 'cancel', 'archive'],
  failed: ['run_again', 'cancel', 'archive'],
};

export const MEMORY_KINDS = [
  'ceo-brief',
  'product-context',
  'employee-context',
  'decisions-summary',
  'failure-lessons',
  'other',
] as const;
export const BRAIN_KINDS = [
  'brain_index',
  'brain_log',
  'brain_schema',
  'company_brain',
  'product_brain',
  'employee_brain',
  'workflow_brain',
  'failure_lessons',
] as const;
export const EVENT_ENTITY_TYPES = [
  'task',
  'employee',
  'product',
  'department',
  'workflow',
  'adapter',
  'model',
  'tool',
  'web',
  'runtime',
  'confirmation',
  'company',
] as const;
export const ROLE_TEMPLATE_IDS = ['product-manager', 'developer', 'product-researcher'] as const;

/** Special ids. */
export const CEO_AGENT_ID = 'ceo-agent';
export const CEO_OFFICE_ID = 'ceo-office';

/** The page size of every paged list and the board lane's step. */
export const PAGE_SIZE = 8;
