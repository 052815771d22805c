import type { BoardUpdate, EntityVersions, Snapshot, Task } from './types';

/**
 * The collections whose records (or, for the runtime, whose state) a board update carries. Only their
 * versions move with it: an employee's version moving while the snapshot still holds the old employee
 * would let a form opened now send stale fields with a current version.
 */
export const BOARD_COLLECTIONS = ['tasks', 'schedules', 'confirmations', 'runtime'] as const;

/**
 * Folds a board update into the current snapshot: the polled members are replaced, counts and the
 * versions of the carried collections overlaid member by member (versions only when the snapshot has
 * them), the rest kept.
 */
export function mergeBoard(current: Snapshot | null | undefined, update: BoardUpdate): Snapshot | null {
  if (!current) return null;
  const merged: Snapshot = {
    ...current,
    generated_at: update.generated_at,
    runtime: update.runtime,
    tasks: update.tasks,
    schedules: update.schedules,
    confirmations: update.confirmations,
    reports: update.reports,
    counts: { ...current.counts, ...definedMembers(update.counts) },
  };
  if (current.entity_versions) {
    merged.entity_versions = { ...current.entity_versions, ...carriedVersions(update.entity_versions) };
  } else {
    delete merged.entity_versions;
  }
  return merged;
}

function carriedVersions(versions: BoardUpdate['entity_versions']): EntityVersions {
  const carried: EntityVersions = {};
  for (const name of BOARD_COLLECTIONS) {
    const value = versions?.[name];
    if (value !== undefined) carried[name] = value;
  }
  return carried;
}

function definedMembers<T extends object>(record: T | null | undefined): Partial<T> {
  if (!record) return {};
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as Partial<T>;
}

/** A selected id that no longer names a record of the list is cleared. */
export function pruneSelection(selectedId: string | null, records: readonly { id: string }[]): string | null {
  if (selectedId === null) return null;
  return records.some((record) => record.id === selectedId) ? selectedId : null;
}

/**
 * After a merged update, keep only the pending-spec ids of tasks in the update that are still ideas
 * whose spec has not failed. The list itself comes back when every id stays, so state that holds it
 * does not change for nothing.
 */
export function keepPendingSpecIds(pendingIds: string[], tasks: readonly Task[]): string[] {
  const ideas = new Set(
    tasks.filter((task) => task.status === 'idea' && !task.spec_error).map((task) => task.id),
  );
  const kept = pendingIds.filter((id) => ideas.has(id));
  return kept.length === pendingIds.length ? pendingIds : kept;
}

export const FAST_POLL_MS = 2000;
export const SLOW_POLL_MS = 6000;

/** The board's poll period: fast while the runtime is alive or any task is running or assigned. */
export function boardPollInterval(snapshot: Pick<Snapshot, 'runtime' | 'tasks'>): number {
  const working = snapshot.tasks.some((task) => task.status === 'running' || task.status === 'assigned');
  return snapshot.runtime?.alive || working ? FAST_POLL_MS : SLOW_POLL_MS;
}

/** The count figure from `counts`, or from the lists when the member is missing. */
export function countOf(snapshot: Snapshot, member: keyof typeof COUNT_FALLBACKS): number {
  const value = snapshot.counts?.[member];
  return typeof value === 'number' ? value : COUNT_FALLBACKS[member](snapshot);
}

const COUNT_FALLBACKS = {
  running_tasks: (s: Snapshot) => s.tasks.filter((task) => task.status === 'running').length,
  active_schedules: (s: Snapshot) => s.schedules.filter((schedule) => schedule.status === 'active').length,
  active_products: (s: Snapshot) => s.products.filter((product) => product.status === 'active').length,
  active_employees: (s: Snapshot) => s.employees.filter((employee) => employee.status === 'active').length,
  reports: (s: Snapshot) => s.reports.length,
} as const;
