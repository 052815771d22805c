import { describe, expect, it } from 'vitest';
import { createTranslator } from 'src/i18n';
import { makeSnapshot } from '../test/fixtures';
import type { Employee, Product } from '../model/types';
import {
  adapterDisplayName,
  adapterLabel,
  brainKindLabel,
  defaultOptionLabel,
  departmentLabel,
  employeeAdapterText,
  employeeFormTitle,
  employeeLabel,
  entityLabel,
  fieldLabel,
  isSystemRecord,
  memoryKindLabel,
  productLabel,
  statusLabel,
  workflowLabel,
} from './labels';

const en = createTranslator('en');
const ja = createTranslator('ja');
const zh = createTranslator('zh-CN');

const employee = (overrides: Partial<Employee> & { id: string }) => ({ name: '', ...overrides }) as Employee;
const product = (overrides: Partial<Product> & { id: string }) => ({ name: '', ...overrides }) as Product;

const snapshot = makeSnapshot({
  employees: [
    employee({ id: 'ceo-agent', name: 'Chief', display_name: 'Boss' }),
    employee({ id: 'dev-1', name: 'dev', display_name: 'Dev One' }),
    employee({ id: 'pm-1', name: 'Pam' }),
    employee({ id: 'ops-bot' }),
  ],
  products: [product({ id: 'web-app', name: 'Web App X' }), product({ id: 'cli-tool' })],
  departments: [{ id: 'rd', display_name: 'R&D' }, { id: 'ops', name: 'Operations' }, { id: 'ceo-office' }],
  workflows: [{ id: 'wf', name: 'Flow' }, { id: 'bare-flow' }],
});

describe('labels', () => {
  it.each([
    ['ceo-agent', 'CEO'],
    ['dev-1', 'Dev One'],
    ['pm-1', 'Pam'],
    ['ops-bot', 'Ops Bot'],
    ['nobody-here', 'nobody-here'],
    ['', ''],
  ])('employeeLabel(%j) is %j', (id, label) => expect(employeeLabel(snapshot, id, en)).toBe(label));

  it.each([
    ['web-app', 'Web App X'],
    ['cli-tool', 'Cli Tool'],
    ['web-site', 'Web Site'],
    ['', 'none'],
    [null, 'none'],
  ])('productLabel(%j) is %j', (id, label) => expect(productLabel(snapshot, id, en)).toBe(label));

  it('labels departments and workflows by their names, else by the id in words', () => {
    expect(['rd', 'ops', 'ceo-office', 'x-y'].map((id) => departmentLabel(snapshot, id))).toEqual([
      'R&D',
      'Operations',
      'Ceo Office',
      'X Y',
    ]);
    expect(['wf', 'bare-flow'].map((id) => workflowLabel(snapshot, id))).toEqual(['Flow', 'Bare Flow']);
  });

  it.each([
    ['web-app', 'Web App X'],
    ['dev-1', 'Dev One'],
    ['rd', 'R&D'],
    ['ghost', 'ghost'],
  ])('entityLabel(%j) is %j', (id, label) => expect(entityLabel(snapshot, id, en)).toBe(label));

  it('shows unknown status words as their key and known ones in the language', () => {
    expect(statusLabel('queued', en)).toBe('status.queued');
    expect(statusLabel('spec_failed', zh)).toBe('Spec 失败');
    expect(fieldLabel('max_concurrent_tasks', ja)).toBe('最大同時タスク数');
  });

  it.each([
    ['running', 'Running'],
    ['paused', 'Paused'],
    ['developer', 'Developer'],
    ['product-researcher', 'Product researcher'],
    ['codex', 'codex'],
  ])('defaultOptionLabel(%j) is %j', (value, label) => expect(defaultOptionLabel(value, en)).toBe(label));

  it.each([
    ['weekly-digest', 'Weekly Digest'],
    ['', 'Other'],
    [null, 'Other'],
    ['ceo-brief', 'CEO Brief'],
  ])('memoryKindLabel(%j) is %j', (kind, label) => expect(memoryKindLabel(kind, en)).toBe(label));

  it.each([
    ['team_brain', 'Team Brain'],
    [undefined, 'Company Brain'],
  ])('brainKindLabel(%j) is %j', (kind, label) => expect(brainKindLabel(kind, en)).toBe(label));

  it.each([
    ['claude-code', 'Claude Code'],
    ['codex', 'Codex'],
    ['hermes', 'Hermes Agent'],
    ['local-llm', 'Local Llm'],
  ])('adapterDisplayName(%j) is %j', (id, name) => expect(adapterDisplayName(id)).toBe(name));

  it.each([
    ['claude-code', 'Claude Code'],
    ['codex', 'Codex'],
    ['hermes', 'Hermes'],
    ['my_tool-v2', 'My_tool V2'],
  ])('adapterLabel(%j) is %j, with no product names', (id, name) => expect(adapterLabel(id)).toBe(name));

  it.each([
    ['local-node', 'local-node'],
    ['', 'none'],
    [undefined, 'none'],
  ])('employeeAdapterText(%j) is %j: the raw id, or none', (id, text) =>
    expect(employeeAdapterText(id, en)).toBe(text),
  );

  it.each([
    [{ is_system: true }, true],
    [{ deletable: false }, true],
    [{ is_system: false, deletable: true }, false],
    [{}, false],
  ])('isSystemRecord(%j) is %j', (record, system) => expect(isSystemRecord(record)).toBe(system));

  it('titles the employee form by whether the record exists', () => {
    expect(employeeFormTitle(snapshot, { id: 'dev-1' }, en)).toBe(en('employees.editTitle'));
    expect(employeeFormTitle(snapshot, {}, en)).toBe(en('employees.create'));
  });
});
