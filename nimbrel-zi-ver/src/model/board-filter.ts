import type { Task } from './types';

export interface BoardFilters {
  assignee: string;
  product: string;
  status: string;
}

export const EMPTY_FILTERS: BoardFilters = { assignee: '', product: '', status: '' };

/** The board's filtered task list, computed by the shell. */
export function filterTasks(tasks: readonly Task[], query: string, filters: BoardFilters): Task[] {
  const needle = query.trim().toLowerCase();
  return tasks.filter((task) => {
    if (task.schedule_id && task.status === 'reported') return false;
    if (needle) {
      const haystack = [task.id, task.title, task.description, task.goal].join(' ').toLowerCase();
      if (!haystack.includes(needle)) return false;
    }
    if (filters.assignee && filters.assignee !== task.assignee_employee_id) return false;
    if (filters.product && filters.product !== task.product_id) return false;
    if (filters.status && filters.status !== task.status) return false;
    return true;
  });
}

/** Whether the search text or any filter narrows the board. */
export function hasActiveFilters(query: string, filters: BoardFilters): boolean {
  return query.trim() !== '' || filters.assignee !== '' || filters.product !== '' || filters.status !== '';
}

/** The spec confirmation preview: a `payload.spec_patch` object that is not a list. */
export function specPatchOf(payload: unknown): Record<string, unknown> | undefined {
  if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return undefined;
  const patch = (payload as { spec_patch?: unknown }).spec_patch;
  if (patch === null || typeof patch !== 'object' || Array.isArray(patch)) return undefined;
  return patch as Record<string, unknown>;
}
