import { useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { adapterLabel, departmentLabel, isSystemRecord } from '../../format/labels';
import { employeePayload, type EmployeeForm as EmployeeFormValue } from '../../format/payloads';
import { numberText } from '../../format/numbers';
import { EMPLOYEE_STATUSES, ROLE_TEMPLATE_IDS } from '../../model/enums';
import type { Snapshot } from '../../model/types';
import type { RoleTemplate } from '../../shell/role-templates';
import type { RunAction } from '../../shell/view-props';
import { SelectField, TextAreaField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { notANumber } from '../forms/not-a-number';
import { useEditVersion } from '../forms/useEditVersion';
import { useFormSave } from '../forms/useFormSave';
import {
  applyRoleTemplate,
  concurrencyFromText,
  employeeFormState,
  isEditingEmployee,
  shownRoleTemplate,
} from './employee-form-state';

export interface EmployeeFormProps {
  value: EmployeeFormValue;
  snapshot: Snapshot;
  run: RunAction;
  roleTemplates: RoleTemplate[];
  onClose: () => void;
  t: Translate;
}

/** Creates or edits an employee; closes only once the save and the reload succeeded. */
export function EmployeeForm({ value, snapshot, run, roleTemplates, onClose, t }: EmployeeFormProps) {
  const [form, setForm] = useState(() => employeeFormState(value, roleTemplates));
  const [concurrency, setConcurrency] = useState(() => numberText(form.max_concurrent_tasks ?? 1));
  const editing = isEditingEmployee(value, snapshot);
  const set = (change: Partial<EmployeeFormValue>) => setForm((current) => ({ ...current, ...change }));

  const { saving, refusal, save, refuse } = useFormSave(run, onClose);
  const sendEdit = useEditVersion(snapshot.entity_versions?.employees);
  const submit = () => {
    const max_concurrent_tasks = concurrencyFromText(concurrency);
    if (max_concurrent_tasks === null) return refuse(notANumber([t('field.max_concurrent_tasks')], t));
    const body = employeePayload({ ...form, max_concurrent_tasks }, editing);
    void save(() =>
      editing
        ? sendEdit((version) => api.patchEmployee(String(value.id), body, version))
        : api.createEmployee(body),
    );
  };

  return (
    <FormFrame title="" onSave={submit} onCancel={onClose} t={t} embedded saving={saving} error={refusal}>
      <TextField label={t('field.name')} value={form.name ?? ''} onChange={(name) => set({ name })} />
      <SelectField
        label={t('field.department_id')}
        value={form.department_id ?? ''}
        options={snapshot.departments.map((department) => department.id)}
        optionLabel={(id) => departmentLabel(snapshot, id)}
        onChange={(department_id) => set({ department_id })}
        t={t}
      />
      <SelectField
        label={t('field.adapter_id')}
        value={form.adapter_id ?? ''}
        options={['', ...snapshot.adapters.filter((a) => a.status === 'active').map((a) => a.id)]}
        optionLabel={adapterLabel}
        emptyLabel={t('form.required')}
        onChange={(adapter_id) => set({ adapter_id })}
        t={t}
      />
      <SelectField
        label={t('field.role_template')}
        value={shownRoleTemplate(form, roleTemplates)}
        options={['', ...ROLE_TEMPLATE_IDS]}
        emptyLabel={t('employees.customRole')}
        onChange={(id) => setForm((current) => applyRoleTemplate(current, id, roleTemplates))}
        t={t}
      />
      <TextField
        label={t('field.max_concurrent_tasks')}
        type="number"
        value={concurrency}
        onChange={setConcurrency}
      />
      <TextAreaField
        label={t('field.prompt')}
        value={form.prompt ?? ''}
        onChange={(prompt) => set({ prompt })}
      />
      {editing && (
        <SelectField
          label={t('field.status')}
          value={form.status ?? ''}
          options={isSystemRecord(value) ? ['active', 'paused'] : EMPLOYEE_STATUSES}
          onChange={(status) => set({ status })}
          t={t}
        />
      )}
    </FormFrame>
  );
}
