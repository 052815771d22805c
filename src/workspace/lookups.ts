import { invalid, notFound, refused } from '../errors.js';
import type { Employee, Product, RuntimeConfig } from '../store/index.js';
import type { Workspace } from './context.js';

export function requireProduct(workspace: Workspace, id: string): Product {
  const product = workspace.store.get<Product>('products', id);
  if (!product) throw invalid(`Unknown product "${id}". Choose a product from the list or leave it empty.`);
  return product;
}

/** The product's name for texts written about it; null without a product or when it is gone. */
export function productName(workspace: Workspace, productId: string | null): string | null {
  if (!productId) return null;
  return workspace.store.get<Product>('products', productId)?.name ?? null;
}

export function requireEmployee(workspace: Workspace, id: string, field: string): Employee {
  const employee = workspace.store.get<Employee>('employees', id);
  if (!employee) throw invalid(`Unknown employee "${id}" in ${field}.`);
  return employee;
}

export function requireActiveEmployee(workspace: Workspace, id: string, field: string): Employee {
  const employee = requireEmployee(workspace, id, field);
  if (employee.status !== 'active') {
    throw refused(`Employee ${id} is ${employee.status}; resume the employee or choose an active one.`);
  }
  return employee;
}

export function requireDepartment(workspace: Workspace, id: string): void {
  if (!workspace.store.get('departments', id)) throw invalid(`Unknown department "${id}".`);
}

export function requireWorkflow(workspace: Workspace, id: string): void {
  if (!workspace.store.get('workflows', id)) throw invalid(`Unknown workflow "${id}".`);
}

export function runtimeConfig(workspace: Workspace): RuntimeConfig {
  const config = workspace.store.get<RuntimeConfig>('runtime', 'runtime');
  if (!config) throw new Error('Runtime settings are missing from the workspace store');
  return config;
}

/** Refuses an action the record's status does not allow, naming the ones it does. */
export function actionRefused(what: string, id: string, action: string, status: string, allowed: string[]): Error {
  const hint =
    allowed.length > 0
      ? `A ${status} ${what} allows: ${allowed.join(', ')}.`
      : `A ${status} ${what} allows no actions.`;
  return refused(`Cannot ${action} ${what} ${id}: it is ${status}. ${hint}`);
}

export function getOr404<T>(value: T | undefined, what: string, id: string): T {
  if (value === undefined) throw notFound(`No ${what} with id ${id}.`);
  return value;
}
