import type { BoardUpdate, Schedule, Snapshot, Task } from '../model/types';

export function makeTask(overrides: Partial<Task> & { id: string }): Task {
  return {
    title: `Task ${overrides.id}`,
    description: '',
    goal: '',
    context: '',
    scope: [],
    out_of_scope: [],
    acceptance_criteria: [],
    required_evidence: [],
    requested_actions: [],
    status: 'idea',
    product_id: null,
    department_id: 'ceo-office',
    assignee_employee_id: '',
    reviewer_employee_id: '',
    workflow_id: 'default',
    scheduled_at: '',
    timeout_seconds: 600,
    attempt_count: 0,
    max_attempts: 1,
    report_path: null,
    blocked_reason: null,
    failure_reason: null,
    created_at: '2026-01-01T00:00:00.000Z',
    updated_at: '2026-01-01T00:00:00.000Z',
    ...overrides,
  };
}

export function makeSchedule(overrides: Partial<Schedule> & { id: string }): Schedule {
  return {
    name: `Schedule ${overrides.id}`,
    raw_idea: '',
    status: 'active',
    cadence: 'daily',
    next_run_at: '2026-01-02T00:00:00.000Z',
    end_at: null,
    timezone: 'local',
    template_version: 1,
    task_template: null,
    run_history: [],
    last_report_path: null,
    spec_error: null,
    ...overrides,
  };
}

export function makeSnapshot(overrides: Partial<Snapshot> = {}): Snapshot {
  return {
    generated_at: '2026-01-01T00:00:00.000Z',
    runtime: { alive: false },
    counts: {},
    entity_versions: { tasks: 1, schedules: 1, employees: 1, products: 1 },
    tasks: [],
    schedules: [],
    confirmations: [],
    events: [],
    employees: [],
    products: [],
    departments: [],
    workflows: [],
    adapters: [],
    reports: [],
    dashboards: [],
    memory: [],
    ...overrides,
  };
}

export function makeBoard(overrides: Partial<BoardUpdate> = {}): BoardUpdate {
  return {
    generated_at: '2026-01-01T00:01:00.000Z',
    runtime: { alive: false },
    tasks: [],
    schedules: [],
    confirmations: [],
    reports: [],
    ...overrides,
  };
}
