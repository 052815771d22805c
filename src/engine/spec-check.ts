import type { Employee, Task } from '../store/index.js';
import type { Workspace } from '../workspace/context.js';
import { productName } from '../workspace/lookups.js';
import { writeSpec } from '../workspace/spec-writer.js';

const LIST_FIELDS = ['scope', 'out_of_scope', 'acceptance_criteria', 'required_evidence', 'requested_actions'] as const;

export type SpecFields = Pick<
  Task,
  'goal' | 'context' | (typeof LIST_FIELDS)[number] | 'product_id' | 'assignee_employee_id' | 'reviewer_employee_id'
>;

/**
 * A text member as the board stores it: agents often answer a text as a list of lines, which is
 * joined with line breaks. Undefined when absent or empty, a string naming the fault otherwise.
 */
function specText(value: unknown, field: string): { text?: string } | string {
  if (value === undefined || value === null) return {};
  if (typeof value === 'string') return value.trim() ? { text: value.trim() } : {};
  if (Array.isArray(value) && value.every((item) => typeof item === 'string')) {
    const joined = value
      .map((item: string) => item.trim())
      .filter(Boolean)
      .join('\n');
    return joined ? { text: joined } : {};
  }
  return `${field} must be a text (or a list of texts), not ${kindOf(value)}`;
}

/** A list member: a list of non-empty texts; a single text stands for a list of one. */
function specList(value: unknown, field: string): { list?: string[] } | string {
  if (value === undefined || value === null) return {};
  if (typeof value === 'string') return value.trim() ? { list: [value.trim()] } : {};
  if (Array.isArray(value) && value.every((item) => typeof item === 'string')) {
    const list = value.map((item: string) => item.trim()).filter(Boolean);
    return list.length > 0 ? { list } : {};
  }
  return `${field} must be a list of texts, not ${kindOf(value)}`;
}

function kindOf(value: unknown): string {
  if (Array.isArray(value)) return 'a list holding something other than texts';
  if (value === null) return 'null';
  return typeof value === 'object' ? 'an object' : `a ${typeof value}`;
}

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
  const goal = specText(spec.goal, 'goal');
  if (typeof goal === 'string') return goal;
  if (!goal.text) return 'the spec has no goal';
  const context = specText(spec.context, 'context');
  if (typeof context === 'string') return context;
  const fields = { goal: goal.text, context: context.text ?? fallback.context } as SpecFields;
  for (const field of LIST_FIELDS) {
    const value = specList(spec[field], field);
    if (typeof value === 'string') return value;
    fields[field] = value.list ?? fallback[field];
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
