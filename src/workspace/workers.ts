/** Who can take work now: an active employee whose adapter is registered and active. */
import { CEO_AGENT_ID, type Adapter, type Employee } from '../store/index.js';
import type { Workspace } from './context.js';

export function canRunWork(workspace: Workspace, employee: Employee): boolean {
  if (employee.status !== 'active' || !employee.adapter_id) return false;
  return workspace.store.get<Adapter>('adapters', employee.adapter_id)?.status === 'active';
}

/**
 * The employee a written spec suggests: the first who can run work, the CEO agent last since it
 * mostly writes specs; empty when nobody can, so that nobody is suggested who would block at once.
 */
export function suggestedAssignee(workspace: Workspace): string {
  const workers = workspace.store.list<Employee>('employees').filter((employee) => canRunWork(workspace, employee));
  const chosen = workers.find((employee) => employee.id !== CEO_AGENT_ID) ?? workers[0];
  return chosen?.id ?? '';
}
