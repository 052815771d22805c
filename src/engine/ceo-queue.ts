import { refused } from '../errors.js';
import { CEO_AGENT_ID, type Adapter, type Employee, type Store, type Task } from '../store/index.js';
import { jobRecords, type JobPurpose } from './run-records.js';

/**
 * The CEO agent's adapter when it has one that can run: the CEO is active and names an active
 * adapter. Without one the CEO writes specs with the built-in writer.
 */
export function ceoAdapter(store: Store): Adapter | null {
  const ceo = store.get<Employee>('employees', CEO_AGENT_ID);
  if (!ceo || ceo.status !== 'active' || !ceo.adapter_id) return null;
  const adapter = store.get<Adapter>('adapters', ceo.adapter_id);
  return adapter?.status === 'active' ? adapter : null;
}

/** Asks the CEO agent for a spec of an idea (or a revision of a blocked task); one request at a time. */
export function queueCeoRequest(store: Store, task: Task, purpose: JobPurpose, now = Date.now()): void {
  if (jobRecords.has(store, task.id, purpose)) {
    const what = purpose === 'spec' ? 'spec' : 'revised spec';
    throw refused(`The CEO agent is already writing the ${what} of task ${task.id}; wait until it is done.`);
  }
  jobRecords.add(store, task.id, purpose, now);
}

export function ceoRequestPending(store: Store, taskId: string, purpose: JobPurpose): boolean {
  return jobRecords.has(store, taskId, purpose);
}
