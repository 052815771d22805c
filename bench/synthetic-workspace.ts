import { MEMORY_EVENT_CURSOR } from '../src/engine/memory/after-report';
import { CEO_AGENT_ID, type TaskStatus } from '../src/store/index';
import type { Workspace } from '../src/workspace/context';
import { buildTask } from '../src/workspace/tasks/index';

/**
 * Statuses the engine leaves alone: it would settle running and assigned tasks as soon as the
 * service starts, one durable write each, changing the payloads while they are being measured.
 */
const STATUSES: TaskStatus[] = ['idea', 'spec', 'reported', 'blocked'];

/**
 * Fills a store with `tasks` synthetic tasks (spec written, statuses mixed) and `events`
 * events in two transactions, for benchmarks and load tests.
 */
export function seedSyntheticWorkspace(workspace: Workspace, counts: { tasks: number; events: number }): void {
  const { store } = workspace;
  const now = Date.now();
  store.transaction(() => {
    for (let i = 0; i < counts.tasks; i += 1) {
      const at = new Date(now - (counts.tasks - i) * 1000).toISOString();
      const task = buildTask(workspace, `task-${store.nextNumber('task')}`, {
        title: `Synthetic task ${i + 1}`,
        description: `Produce deliverable number ${i + 1} and write a short report about it.`,
        product_id: null,
        assignee_employee_id: CEO_AGENT_ID,
        status: STATUSES[i % STATUSES.length],
        extra: {
          goal: `Deliverable ${i + 1} is produced and reported.`,
          context: 'Generated for load measurement.',
          scope: ['Produce the deliverable', 'Write the report'],
          acceptance_criteria: ['The deliverable exists', 'The report names the evidence'],
          required_evidence: ['A report under reports/'],
          requested_actions: ['Do the work', 'Report'],
          created_at: at,
          updated_at: at,
        },
      });
      store.change('tasks', task, null, { create: true });
    }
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
    // History the upkeep has read already, as on a service that filed it itself: else its first
    // pass over tens of thousands of events would hold up the service just started.
    store.setMeta(MEMORY_EVENT_CURSOR, String(store.lastEventSeq()));
  });
}
