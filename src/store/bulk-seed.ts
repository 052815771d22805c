import type { Store } from './store.js';
import type { Task, TaskStatus } from './types.js';
import { CEO_AGENT_ID, CEO_OFFICE_ID, DEFAULT_WORKFLOW_ID } from './seed.js';

const STATUSES: TaskStatus[] = ['idea', 'spec', 'assigned', 'running', 'reported', 'blocked'];

/**
 * Fills a store with `tasks` synthetic tasks and `events` events in two
 * transactions, for benchmarks and load tests.
 */
export function seedSyntheticWorkspace(store: Store, counts: { tasks: number; events: number }): void {
  const now = Date.now();
  store.transaction(() => {
    for (let i = 0; i < counts.tasks; i += 1) {
      const id = `task-${store.nextNumber('task')}`;
      const at = new Date(now - (counts.tasks - i) * 1000).toISOString();
      const task: Task = {
        id,
        title: `Synthetic task ${i + 1}`,
        description: `Produce deliverable number ${i + 1} and write a short report about it.`,
        goal: `Deliverable ${i + 1} is produced and reported.`,
        context: 'Generated for load measurement.',
        scope: ['Produce the deliverable', 'Write the report'],
        out_of_scope: [],
        acceptance_criteria: ['The deliverable exists', 'The report names the evidence'],
        required_evidence: ['A report under reports/'],
        requested_actions: ['Do the work', 'Report'],
        status: STATUSES[i % STATUSES.length],
        product_id: null,
        department_id: CEO_OFFICE_ID,
        assignee_employee_id: CEO_AGENT_ID,
        reviewer_employee_id: CEO_AGENT_ID,
        workflow_id: DEFAULT_WORKFLOW_ID,
        schedule_run_id: null,
        run_index: null,
        scheduled_for: null,
        template_version: null,
        scheduled_at: '',
        timeout_seconds: 3600,
        attempt_count: 0,
        max_attempts: 2,
        report_path: null,
        blocked_reason: null,
        failure_reason: null,
        attachments: [],
        uploads: [],
        auto_generate_spec: false,
        preferred_assignee_employee_id: null,
        created_at: at,
        updated_at: at,
      };
      store.insert('tasks', task);
    }
    store.bump('tasks');
  });
  store.transaction(() => {
    for (let i = 0; i < counts.events; i += 1) {
      const taskNumber = (i % Math.max(1, counts.tasks)) + 1;
      store.appendEvent({
        type: 'task.updated',
        entity_type: 'task',
        entity_id: `task-${taskNumber}`,
        summary: `Task task-${taskNumber} moved to ${STATUSES[i % STATUSES.length]}`,
        timestamp: new Date(now - (counts.events - i) * 100).toISOString(),
      });
    }
  });
}
