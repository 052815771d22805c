import { describe, expect, it } from 'vitest';
import { createTranslator } from 'src/i18n';
import { employeePayload } from '../../format/payloads';
import type { Employee } from '../../model/types';
import { buildRoleTemplates } from '../../shell/role-templates';
import { makeSnapshot } from '../../test/fixtures';
import {
  applyRoleTemplate,
  concurrencyFromText,
  employeeFormState,
  isEditingEmployee,
  newEmployeeValue,
} from './employee-form-state';

const ja = buildRoleTemplates(createTranslator('ja'));
const en = buildRoleTemplates(createTranslator('en'));
const stored = {
  id: 'dev-1',
  name: 'Dev',
  role: 'developer',
  department_id: 'eng',
  status: 'active',
} as Employee;

describe('the employee form', () => {
  it('opens a new employee on the developer template in the current language and the first department', () => {
    const value = newEmployeeValue(makeSnapshot({ departments: [{ id: 'eng' }, { id: 'ops' }] }), ja);
    expect(employeePayload(employeeFormState(value, ja), false)).toEqual({
      name: '',
      department_id: 'eng',
      adapter_id: '',
      role_template: 'developer',
      role: 'developer',
      prompt: ja[1].prompt,
      max_concurrent_tasks: 1,
    });
    expect(ja[1].prompt).not.toBe(en[1].prompt);
  });

  it('falls back to the CEO office when the snapshot has no department', () => {
    expect(newEmployeeValue(makeSnapshot({ departments: [] }), en).department_id).toBe('ceo-office');
  });

  it('edits with the record’s own members, the developer prompt where it has none, and no template id', () => {
    const form = employeeFormState({ ...stored }, en);
    expect(employeePayload(form, true)).toEqual({
      name: 'Dev',
      department_id: 'eng',
      role: 'developer',
      prompt: en[1].prompt,
      status: 'active',
    });
    const researcher = applyRoleTemplate(form, 'product-researcher', en);
    expect(employeePayload(researcher, true)).toMatchObject({
      role: 'product researcher',
      prompt: en[2].prompt,
    });
    expect(employeePayload(researcher, true)).not.toHaveProperty('role_template');
  });

  it.each([
    ['0', 1],
    ['-3', 1],
    ['', null],
    ['abc', null],
    ['-', null],
    ['2.5', 2.5],
    ['4', 4],
  ])('reads a typed concurrency %j as %j on Save', (text, value) =>
    expect(concurrencyFromText(text)).toBe(value),
  );

  it.each([
    [{ id: 'dev-1' }, true],
    [{ id: 'other', is_system: undefined }, true],
    [{ id: 'other' }, false],
    [{}, false],
  ])('treats %j as editing: %s', (value, editing) =>
    expect(isEditingEmployee(value, makeSnapshot({ employees: [stored] }))).toBe(editing),
  );
});
