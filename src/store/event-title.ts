/**
 * The title an event's entity had when the event was filed, so that the feed names a task,
 * schedule, employee or product as the person knows it rather than by its id.
 */
import type { Collection, StoredRecord } from './store.js';

type Lookup = (collection: Collection, id: string) => StoredRecord | undefined;

const COLLECTION_OF: Readonly<Record<string, Collection>> = {
  task: 'tasks',
  schedule: 'schedules',
  employee: 'employees',
  product: 'products',
  adapter: 'adapters',
  confirmation: 'confirmations',
};

function titleOf(record: Record<string, unknown>): string | undefined {
  for (const field of ['title', 'display_name', 'name']) {
    const value = record[field];
    if (typeof value === 'string' && value.trim() !== '') return value.trim();
  }
  return undefined;
}

/**
 * The entity's title: from `record` when the event is about it, else looked up. A confirmation is
 * named by its task's title.
 */
export function entityTitle(
  entityType: string,
  entityId: string,
  record: StoredRecord | null,
  lookup: Lookup,
): string | undefined {
  const collection = COLLECTION_OF[entityType];
  if (!collection || !entityId) return undefined;
  const found = record && record.id === entityId ? record : lookup(collection, entityId);
  if (!found) return undefined;
  if (collection === 'confirmations') {
    const taskId = (found as { task_id?: unknown }).task_id;
    const task = typeof taskId === 'string' ? lookup('tasks', taskId) : undefined;
    return task ? titleOf(task as unknown as Record<string, unknown>) : undefined;
  }
  return titleOf(found as unknown as Record<string, unknown>);
}
