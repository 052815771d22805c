import type { Task } from '../../store/index.js';
import type { DocumentIndex } from '../../workspace/documents/index.js';
import { selectRelatedMemory } from '../memory/related.js';
import type { MemoryRef } from '../protocol.js';

/** How old a listing of memory/ a run may be given (see `DocumentIndex.recentMemory`). */
const MEMORY_LISTING_MAX_AGE_MS = 5000;

/**
 * The memory injected into a run: what the task's own earlier runs, its product and its assignee
 * left behind, newest first, within the count and size limits of `selectRelatedMemory`.
 */
export function relatedMemory(documents: DocumentIndex, task: Task): MemoryRef[] {
  return selectRelatedMemory(documents.recentMemory(MEMORY_LISTING_MAX_AGE_MS), {
    product_id: task.product_id,
    employee_id: task.assignee_employee_id,
    task_id: task.id,
  }).map((entry) => ({ path: entry.path, title: entry.title, kind: entry.kind ?? 'other', excerpt: entry.excerpt }));
}
