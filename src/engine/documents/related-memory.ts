import type { Task } from '../../store/index.js';
import type { DocumentIndex, MemoryEntry } from '../../workspace/documents/index.js';
import type { MemoryRef } from '../protocol.js';

const MAX_MEMORY = 10;

/**
 * The memory injected into a run: entries about the task itself, its product and its assignee,
 * the CEO brief, and what earlier tasks on the same product left behind; newest first.
 */
export function relatedMemory(documents: DocumentIndex, task: Task): MemoryRef[] {
  const related = (entry: MemoryEntry): boolean =>
    entry.task_id === task.id ||
    entry.kind === 'ceo-brief' ||
    (task.product_id !== null && entry.entity_id === task.product_id) ||
    (entry.kind === 'employee-context' && entry.entity_id === task.assignee_employee_id);
  return documents
    .memory()
    .filter(related)
    .slice(0, MAX_MEMORY)
    .map((entry) => ({ path: entry.path, title: entry.title, kind: entry.kind ?? 'other', excerpt: entry.excerpt }));
}
