import { copyFiles, setupCommand } from './product-setup.js';
import { invalid, refused } from '../errors.js';
import {
  CEO_AGENT_ID,
  CEO_OFFICE_ID,
  ENTITY_STATUSES,
  type Adapter,
  type Collection,
  type Employee,
  type Product,
} from '../store/index.js';
import { nowIso, saveEdit, saveNew, type Workspace } from './context.js';
import { getOr404, requireDepartment, requireEmployee } from './lookups.js';
import { has, integer, objectBody, oneOf, refuseUnknown, requiredText, text, type Body } from './validate.js';
import { assertVersion } from './versions.js';

export const ROLE_TEMPLATES = {
  'product-manager': 'product manager',
  developer: 'developer',
  'product-researcher': 'product researcher',
} as const;
type RoleTemplate = keyof typeof ROLE_TEMPLATES;
const ROLE_TEMPLATE_IDS = Object.keys(ROLE_TEMPLATES) as RoleTemplate[];

/** A readable id from a name: "Ada Lovelace" -> "ada-lovelace", unique within the collection. */
function uniqueId(workspace: Workspace, collection: Collection, name: string, fallback: string): string {
  const base =
    name
      .normalize('NFKD')
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 48) || `${fallback}-${workspace.store.nextNumber(fallback)}`;
  let candidate = base;
  for (let n = 2; workspace.store.get(collection, candidate); n += 1) candidate = `${base}-${n}`;
  return candidate;
}

function requireUsableAdapter(workspace: Workspace, rawId: unknown): string {
  const id = typeof rawId === 'string' ? rawId.trim() : '';
  if (id === '') {
    throw invalid('Choose an adapter for the employee; add or enable one under Settings, Adapters.');
  }
  const adapter = workspace.store.get<Adapter>('adapters', id);
  if (!adapter) throw invalid(`Unknown adapter "${id}"; choose one of the registered adapters.`);
  if (adapter.status !== 'active') {
    throw refused(`Adapter ${id} is ${adapter.status}; enable it under Settings, Adapters first.`);
  }
  return id;
}

/** The CEO agent alone may drop its adapter: it then writes specs with the built-in writer. */
function returnsToBuiltInWriter(employee: Employee, rawId: unknown): boolean {
  return employee.id === CEO_AGENT_ID && typeof rawId === 'string' && rawId.trim() === '';
}

function maxTasks(value: unknown): number {
  return integer(value, 'max_concurrent_tasks', 1, 100);
}

const EMPLOYEE_CREATE = [
  'name',
  'display_name',
  'department_id',
  'adapter_id',
  'model_profile_id',
  'role_template',
  'role',
  'prompt',
  'max_concurrent_tasks',
] as const;
const EMPLOYEE_PATCH = [...EMPLOYEE_CREATE, 'status'] as const;

export function createEmployee(workspace: Workspace, rawBody: unknown): Employee {
  const body = objectBody(rawBody);
  refuseUnknown(body, EMPLOYEE_CREATE, `an employee takes ${EMPLOYEE_CREATE.join(', ')}.`);
  const name = requiredText(body.name, 'name', { max: 200 }).trim();
  const departmentId = has(body, 'department_id') ? requiredText(body.department_id, 'department_id') : CEO_OFFICE_ID;
  requireDepartment(workspace, departmentId);
  const adapterId = requireUsableAdapter(workspace, body.adapter_id);
  const template = has(body, 'role_template')
    ? oneOf(body.role_template, 'role_template', ROLE_TEMPLATE_IDS)
    : 'developer';
  const role = has(body, 'role') ? text(body.role, 'role', { max: 200 }).trim() : '';
  return workspace.store.transaction(() => {
    const id = uniqueId(workspace, 'employees', name, 'employee');
    const now = nowIso();
    const employee: Employee = {
      id,
      name,
      status: 'active',
      role: role || ROLE_TEMPLATES[template],
      role_template: template,
      prompt: has(body, 'prompt') ? text(body.prompt, 'prompt', { max: 50_000 }) : '',
      adapter_id: adapterId,
      model_profile_id: has(body, 'model_profile_id')
        ? requiredText(body.model_profile_id, 'model_profile_id', { max: 200 })
        : 'default',
      department_id: departmentId,
      max_concurrent_tasks: has(body, 'max_concurrent_tasks') ? maxTasks(body.max_concurrent_tasks) : 1,
      is_system: false,
      deletable: true,
      created_at: now,
      updated_at: now,
    };
    if (has(body, 'display_name')) employee.display_name = text(body.display_name, 'display_name', { max: 200 });
    return saveNew(workspace, 'employees', employee);
  });
}

function isSystem(record: { is_system?: boolean; deletable?: boolean }): boolean {
  return record.is_system === true || record.deletable === false;
}

function employeeChanges(workspace: Workspace, body: Body, current: Employee): Partial<Employee> {
  const changes: Partial<Employee> = {};
  if (has(body, 'name')) changes.name = requiredText(body.name, 'name', { max: 200 }).trim();
  if (has(body, 'display_name')) changes.display_name = text(body.display_name, 'display_name', { max: 200 });
  if (has(body, 'department_id')) {
    changes.department_id = requiredText(body.department_id, 'department_id');
    requireDepartment(workspace, changes.department_id);
  }
  if (has(body, 'adapter_id') && body.adapter_id !== current.adapter_id) {
    changes.adapter_id = returnsToBuiltInWriter(current, body.adapter_id)
      ? ''
      : requireUsableAdapter(workspace, body.adapter_id);
  }
  if (has(body, 'model_profile_id'))
    changes.model_profile_id = requiredText(body.model_profile_id, 'model_profile_id', { max: 200 });
  if (has(body, 'role_template')) changes.role_template = oneOf(body.role_template, 'role_template', ROLE_TEMPLATE_IDS);
  if (has(body, 'role')) changes.role = text(body.role, 'role', { max: 200 });
  if (has(body, 'prompt')) changes.prompt = text(body.prompt, 'prompt', { max: 50_000 });
  if (has(body, 'max_concurrent_tasks')) changes.max_concurrent_tasks = maxTasks(body.max_concurrent_tasks);
  if (has(body, 'status')) changes.status = oneOf(body.status, 'status', ENTITY_STATUSES);
  if (changes.status === 'archived' && isSystem(current)) {
    throw refused(`${current.id} is a system employee and cannot be archived; pause it instead.`);
  }
  return changes;
}

export function patchEmployee(workspace: Workspace, id: string, rawBody: unknown, expected?: number): Employee {
  const body = objectBody(rawBody);
  refuseUnknown(body, EMPLOYEE_PATCH, `an employee edit takes ${EMPLOYEE_PATCH.join(', ')}.`);
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'employees', expected);
    const employee = getOr404(workspace.store.get<Employee>('employees', id), 'employee', id);
    const changes = employeeChanges(workspace, body, employee);
    return saveEdit(workspace, 'employees', employee, { ...employee, ...changes, updated_at: nowIso() });
  });
}

const PRODUCT_FIELDS = [
  'name',
  'asset_uri',
  'type',
  'stage',
  'owner_employee_id',
  'setup_command',
  'copy_files',
] as const;
const PRODUCT_PATCH = [...PRODUCT_FIELDS, 'status'] as const;

function word(value: unknown, field: string): string {
  const result = requiredText(value, field, { max: 60 }).trim();
  if (!/^[A-Za-z0-9_-]+$/.test(result)) throw invalid(`${field} must be one word of letters, digits, "_" or "-".`);
  return result;
}

function productChanges(workspace: Workspace, body: Body): Partial<Product> {
  const changes: Partial<Product> = {};
  if (has(body, 'name')) changes.name = requiredText(body.name, 'name', { max: 200 }).trim();
  if (has(body, 'asset_uri')) changes.asset_uri = text(body.asset_uri, 'asset_uri', { max: 4096 }).trim();
  if (has(body, 'type')) changes.type = word(body.type, 'type');
  if (has(body, 'stage')) changes.stage = word(body.stage, 'stage');
  if (has(body, 'owner_employee_id')) {
    changes.owner_employee_id = requiredText(body.owner_employee_id, 'owner_employee_id');
    requireEmployee(workspace, changes.owner_employee_id, 'owner_employee_id');
  }
  if (has(body, 'status')) changes.status = oneOf(body.status, 'status', ENTITY_STATUSES);
  if (has(body, 'setup_command')) changes.setup_command = setupCommand(body.setup_command);
  if (has(body, 'copy_files')) changes.copy_files = copyFiles(body.copy_files);
  return changes;
}

export function createProduct(workspace: Workspace, rawBody: unknown): Product {
  const body = objectBody(rawBody);
  refuseUnknown(body, PRODUCT_FIELDS, `a product takes ${PRODUCT_FIELDS.join(', ')}.`);
  if (!has(body, 'name')) throw invalid('name must not be empty.');
  const changes = productChanges(workspace, body);
  return workspace.store.transaction(() => {
    const id = uniqueId(workspace, 'products', changes.name ?? '', 'product');
    const now = nowIso();
    const product: Product = {
      id,
      name: changes.name ?? id,
      type: changes.type ?? 'product',
      status: 'active',
      stage: changes.stage ?? 'active',
      owner_employee_id: changes.owner_employee_id ?? CEO_AGENT_ID,
      asset_uri: changes.asset_uri ?? '',
      setup_command: changes.setup_command ?? [],
      copy_files: changes.copy_files ?? [],
      is_system: false,
      deletable: true,
      created_at: now,
      updated_at: now,
    };
    return saveNew(workspace, 'products', product);
  });
}

export function patchProduct(workspace: Workspace, id: string, rawBody: unknown, expected?: number): Product {
  const body = objectBody(rawBody);
  refuseUnknown(body, PRODUCT_PATCH, `a product edit takes ${PRODUCT_PATCH.join(', ')}.`);
  const changes = productChanges(workspace, body);
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'products', expected);
    const product = getOr404(workspace.store.get<Product>('products', id), 'product', id);
    if (changes.status === 'archived' && isSystem(product)) {
      throw refused(`${id} is a system product and cannot be archived; pause it instead.`);
    }
    return saveEdit(workspace, 'products', product, { ...product, ...changes, updated_at: nowIso() });
  });
}
