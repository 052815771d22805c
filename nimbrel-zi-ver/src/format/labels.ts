import type { Translate } from 'src/i18n';
import { knownText, translateKey } from 'src/i18n';
import { CEO_AGENT_ID, EMPLOYEE_STATUSES, PRODUCT_STATUSES, TASK_STATUSES } from '../model/enums';
import type { Snapshot } from '../model/types';
import { humanizeId } from './text';

type Named = Pick<Snapshot, 'employees' | 'products' | 'departments' | 'workflows'>;

/** Catalog text of `field.` and a record field's name. */
export function fieldLabel(name: string, t: Translate): string {
  return translateKey(t, `field.${name}`);
}

/** Catalog text of `status.` and a status word (the key itself when no catalog knows the word). */
export function statusLabel(word: string, t: Translate): string {
  return translateKey(t, `status.${word}`);
}

const STATUS_WORDS = new Set<string>([...TASK_STATUSES, ...EMPLOYEE_STATUSES, ...PRODUCT_STATUSES]);

/** The label of a select option that has no label function of its own. */
export function defaultOptionLabel(value: string, t: Translate): string {
  if (STATUS_WORDS.has(value)) return statusLabel(value, t);
  return knownText(t, `roleTemplate.${value}`) ?? value;
}

export function employeeLabel(snapshot: Pick<Snapshot, 'employees'>, id: string, t: Translate): string {
  const employee = snapshot.employees.find((record) => record.id === id);
  if (!employee) return id ?? '';
  if (id === CEO_AGENT_ID) return t('employee.ceoAgent');
  return employee.display_name || employee.name || humanizeId(id);
}

export function productLabel(
  snapshot: Pick<Snapshot, 'products'>,
  id: string | null | undefined,
  t: Translate,
): string {
  const product = id ? snapshot.products.find((record) => record.id === id) : undefined;
  if (product?.name) return product.name;
  if (id) return humanizeId(id);
  return t('info.none');
}

export function departmentLabel(snapshot: Pick<Snapshot, 'departments'>, id: string): string {
  const department = snapshot.departments.find((record) => record.id === id);
  return department?.display_name || department?.name || humanizeId(id);
}

export function workflowLabel(snapshot: Pick<Snapshot, 'workflows'>, id: string): string {
  const workflow = snapshot.workflows.find((record) => record.id === id);
  return workflow?.name || humanizeId(id);
}

const ADAPTER_NAMES: Readonly<Record<string, string>> = {
  'claude-code': 'Claude Code',
  codex: 'Codex',
  hermes: 'Hermes Agent',
};

/** An adapter in the employee form's select: its id in capitalised words. */
export function adapterLabel(id: string): string {
  return humanizeId(id);
}

/** The adapter an employee runs on, as its id; "none" until one is set (the seeded CEO has none). */
export function employeeAdapterText(id: string | null | undefined, t: Translate): string {
  return id || t('info.none');
}

/** An adapter in the adapters table, with the known executors under their product names. */
export function adapterDisplayName(id: string): string {
  return Object.hasOwn(ADAPTER_NAMES, id) ? ADAPTER_NAMES[id] : humanizeId(id);
}

/** A product's, employee's or department's label for an id, in that order; else the id itself. */
export function entityLabel(snapshot: Named, id: string, t: Translate): string {
  if (snapshot.products.some((record) => record.id === id)) return productLabel(snapshot, id, t);
  if (snapshot.employees.some((record) => record.id === id)) return employeeLabel(snapshot, id, t);
  if (snapshot.departments.some((record) => record.id === id)) return departmentLabel(snapshot, id);
  return id;
}

export function memoryKindLabel(kind: string | null | undefined, t: Translate): string {
  const word = kind || 'other';
  return knownText(t, `memoryKind.${word}`) ?? humanizeId(word);
}

export function brainKindLabel(kind: string | null | undefined, t: Translate): string {
  const word = kind || 'company_brain';
  return knownText(t, `brainKind.${word}`) ?? humanizeId(word.replaceAll('_', '-'));
}

/** System records cannot be archived from the UI. */
export function isSystemRecord(record: { is_system?: boolean; deletable?: boolean }): boolean {
  return record.is_system === true || record.deletable === false;
}

export function employeeFormTitle(
  snapshot: Pick<Snapshot, 'employees'>,
  record: { id?: string },
  t: Translate,
): string {
  return snapshot.employees.some((employee) => employee.id === record.id)
    ? t('employees.editTitle')
    : t('employees.create');
}

export function productFormTitle(
  snapshot: Pick<Snapshot, 'products'>,
  record: { id?: string },
  t: Translate,
): string {
  return snapshot.products.some((product) => product.id === record.id)
    ? t('products.editTitle')
    : t('products.create');
}
