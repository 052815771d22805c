import type { Employee, Task } from '../store/index.js';
import type { Workspace } from '../workspace/context.js';
import { productName } from '../workspace/lookups.js';
import { writeSpec } from '../workspace/spec-writer.js';

const LIST_FIELDS = ['scope', 'out_of_scope', 'acceptance_criteria', 'required_evidence', 'requested_actions'] as const;

export type SpecFields = Pick<
  Task,
  'goal' | 'context' | (typeof LIST_FIELDS)[number] | 'product_id' | 'assignee_employee_id' | 'reviewer_employee_id'
>;

function idOrKeep(value: unknown, keep: string | null): string | null | undefined {
  if (value === undefined) return keep;
  if (value === null || value === '') return null;
  return typeof value === 'string' ? value.trim() : undefined;
}

/**
 * Checks the CEO agent's spec against what the board needs. A member it leaves out takes the
 * built-in writer's value (or the task's own product and people); a member of the wrong kind, an
 * empty goal or an unknown product or employee makes the whole answer unusable, and the reason
 * says which.
 */
export function checkSpecAnswer(workspace: Workspace, task: Task, spec: Record<string, unknown>): SpecFields | string {
  const fallback = writeSpec({
    description: task.description || task.title,
    productName: productName(workspace, task.product_id),
    attachments: task.attachments,
    uploads: task.uploads,
  });
  if (typeof spec.goal !== 'string' || spec.goal.trim() === '') return 'the spec has no goal';
  if (spec.context !== undefined && typeof spec.context !== 'string') return 'context must be a text';
  const fields = {
    goal: spec.goal.trim(),
    context: typeof spec.context === 'string' && spec.context.trim() ? spec.context : fallback.context,
  } as SpecFields;
  for (const field of LIST_FIELDS) {
    const value = spec[field];
    if (value === undefined || (Array.isArray(value) && value.length === 0)) {
      fields[field] = fallback[field];
    } else if (Array.isArray(value) && value.every((item) => typeof item === 'string' && item.trim() !== '')) {
      fields[field] = value.map((item: string) => item.trim());
    } else {
      return `${field} must be a list of texts`;
    }
  }
  const productId = idOrKeep(spec.product_id, task.product_id);
  if (productId === undefined) return 'product_id must be a text';
  if (productId !== null && !workspace.store.get('products', productId)) return `unknown product "${productId}"`;
  fields.product_id = productId;
  for (const field of ['assignee_employee_id', 'reviewer_employee_id'] as const) {
    const id = idOrKeep(spec[field], task[field]);
    if (!id) return `${field} must name an employee`;
    const employee = workspace.store.get<Employee>('employees', id);
    if (!employee || employee.status === 'archived') return `${field} names no current employee ("${id}")`;
    fields[field] = id;
  }
  return fields;
}
