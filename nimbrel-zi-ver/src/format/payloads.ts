import { pickFields } from './text';

/** Employee form values, as the employee form holds them. */
export interface EmployeeForm {
  id?: string;
  name?: string;
  department_id?: string;
  adapter_id?: string;
  role_template?: string;
  role?: string;
  prompt?: string;
  max_concurrent_tasks?: number;
  status?: string;
  is_system?: boolean;
  deletable?: boolean;
  [member: string]: unknown;
}

export interface ProductForm {
  id?: string;
  name?: string;
  asset_uri?: string;
  status?: string;
  is_system?: boolean;
  deletable?: boolean;
  [member: string]: unknown;
}

const EMPLOYEE_EDIT = [
  'name',
  'department_id',
  'adapter_id',
  'role',
  'prompt',
  'max_concurrent_tasks',
  'status',
] as const;
const EMPLOYEE_CREATE = [
  'name',
  'department_id',
  'adapter_id',
  'role_template',
  'role',
  'prompt',
  'max_concurrent_tasks',
] as const;

export function employeePayload(form: EmployeeForm, editing: boolean): Record<string, unknown> {
  return pickFields(form, editing ? EMPLOYEE_EDIT : EMPLOYEE_CREATE);
}

export function productPayload(form: ProductForm, editing: boolean): Record<string, unknown> {
  return pickFields(
    form,
    editing
      ? (['name', 'asset_uri', 'status', 'setup_command', 'copy_files'] as const)
      : (['name', 'asset_uri', 'setup_command', 'copy_files'] as const),
  );
}
