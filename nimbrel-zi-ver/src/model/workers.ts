import type { Employee, Snapshot } from './types';

/** Whether an employee can take work now: active, on an adapter that is registered and active. */
export function canRunWork(snapshot: Pick<Snapshot, 'adapters'>, employee: Employee): boolean {
  if (employee.status !== 'active' || !employee.adapter_id) return false;
  return (snapshot.adapters ?? []).some(
    (adapter) => adapter.id === employee.adapter_id && adapter.status === 'active',
  );
}

export interface AssignChoices {
  /** Active employees who can run work, then those who cannot, in snapshot order. */
  options: string[];
  workers: ReadonlySet<string>;
  /** The choice shown first: the task's assignee when it can run work, else the first who can; empty when nobody can. */
  preselected: string;
}

/** The Assign select of a task in `spec`: people who can run work first, and only one of them pre-selected. */
export function assignChoices(
  snapshot: Pick<Snapshot, 'adapters' | 'employees'>,
  currentAssignee: string,
): AssignChoices {
  const active = snapshot.employees.filter((employee) => employee.status === 'active');
  const workers = active.filter((employee) => canRunWork(snapshot, employee)).map((employee) => employee.id);
  const others = active.map((employee) => employee.id).filter((id) => !workers.includes(id));
  const preselected = workers.includes(currentAssignee) ? currentAssignee : (workers[0] ?? '');
  return { options: [...workers, ...others], workers: new Set(workers), preselected };
}
