import type { EmployeeForm } from '../../format/payloads';
import { numberFromText, numberText } from '../../format/numbers';
import { CEO_OFFICE_ID } from '../../model/enums';
import type { Snapshot } from '../../model/types';
import type { RoleTemplate } from '../../shell/role-templates';

const DEFAULT_TEMPLATE = 'developer';

function template(templates: readonly RoleTemplate[], id: string): RoleTemplate | undefined {
  return templates.find((candidate) => candidate.id === id);
}

/** The value a new employee's form opens with. */
export function newEmployeeValue(
  snapshot: Pick<Snapshot, 'departments'>,
  templates: readonly RoleTemplate[],
): EmployeeForm {
  const developer = template(templates, DEFAULT_TEMPLATE);
  return {
    name: '',
    role_template: DEFAULT_TEMPLATE,
    role: developer?.role ?? DEFAULT_TEMPLATE,
    prompt: developer?.prompt ?? '',
    department_id: snapshot.departments[0]?.id ?? CEO_OFFICE_ID,
    adapter_id: '',
    max_concurrent_tasks: 1,
  };
}

/** The form's working copy: the developer template, overlaid with every member of the value handed in. */
export function employeeFormState(value: EmployeeForm, templates: readonly RoleTemplate[]): EmployeeForm {
  return { role_template: DEFAULT_TEMPLATE, prompt: template(templates, DEFAULT_TEMPLATE)?.prompt, ...value };
}

/** Choosing a template replaces the role and the prompt with its texts. */
export function applyRoleTemplate(
  form: EmployeeForm,
  id: string,
  templates: readonly RoleTemplate[],
): EmployeeForm {
  const chosen = template(templates, id);
  return chosen ? { ...form, role_template: id, role: chosen.role, prompt: chosen.prompt } : form;
}

/**
 * The template the role select shows: the chosen one while the role and prompt are still its texts,
 * otherwise none (shown as "Custom"), so choosing that template again is a change that re-applies it.
 */
export function shownRoleTemplate(form: EmployeeForm, templates: readonly RoleTemplate[]): string {
  const chosen = template(templates, form.role_template ?? '');
  return chosen && chosen.role === form.role && chosen.prompt === form.prompt ? chosen.id : '';
}

/** The concurrency a typed text stores on Save: at least 1; null for text that spells no number. */
export function concurrencyFromText(text: string): number | null {
  const value = numberFromText(text);
  return value === null ? null : Math.max(1, value);
}

/** The form edits when the value carries `is_system` or names an employee of the snapshot. */
export function isEditingEmployee(value: EmployeeForm, snapshot: Pick<Snapshot, 'employees'>): boolean {
  return 'is_system' in value || snapshot.employees.some((employee) => employee.id === value.id);
}

/** The fields an employee edit compares and sends. */
export const EMPLOYEE_EDIT_FIELDS = [
  'name',
  'department_id',
  'adapter_id',
  'role',
  'prompt',
  'max_concurrent_tasks',
  'status',
] as const;

/** The employee's editable fields as the form holds them, the concurrency as typed text. */
export interface EmployeeEditValues {
  name?: string;
  department_id?: string;
  adapter_id?: string;
  role_template?: string;
  role?: string;
  prompt?: string;
  max_concurrent_tasks: string;
  status?: string;
}

export function editValues(form: EmployeeForm): EmployeeEditValues {
  const { name, department_id, adapter_id, role_template, role, prompt, status } = form;
  return {
    name,
    department_id,
    adapter_id,
    role_template,
    role,
    prompt,
    status,
    max_concurrent_tasks: numberText(form.max_concurrent_tasks ?? 1),
  };
}
