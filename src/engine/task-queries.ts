import type { Statement } from 'better-sqlite3';
import type { Store, Task, TaskStatus } from '../store/index.js';

const byStatus = new WeakMap<Store, Statement>();

/** Tasks of one status, read through the status index rather than the whole collection. */
export function tasksWithStatus(store: Store, status: TaskStatus): Task[] {
  let statement = byStatus.get(store);
  if (!statement) {
    statement = store.db
      .prepare("SELECT data FROM records WHERE collection = 'tasks' AND status = ? ORDER BY seq")
      .pluck();
    byStatus.set(store, statement);
  }
  return (statement.all(status) as string[]).map((text) => JSON.parse(text) as Task);
}

/** When a task joined the queue: kept across retries so that a retried task keeps its place. */
export function queuedAt(task: Task): string {
  return typeof task.queued_at === 'string' ? task.queued_at : task.updated_at;
}

/** Longest-waiting first. */
export function byQueueOrder(a: Task, b: Task): number {
  return queuedAt(a).localeCompare(queuedAt(b));
}
