import { useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { adapterLabel, departmentLabel, fieldLabel, isSystemRecord, statusLabel } from '../../format/labels';
import { employeePayload, type EmployeeForm as EmployeeFormValue } from '../../format/payloads';
import { numberText } from '../../format/numbers';
import { EMPLOYEE_STATUSES, ROLE_TEMPLATE_IDS } from '../../model/enums';
import type { Snapshot } from '../../model/types';
import type { RoleTemplate } from '../../shell/role-templates';
import type { RunAction } from '../../shell/view-props';
import { SelectField, TextAreaField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { notANumber } from '../forms/not-a-number';
import { conflictValueText } from '../forms/conflict-text';
import { onlyFields } from '../forms/stale-edit';
import { useVersionedSave } from '../forms/useVersionedSave';
import { useFormSave } from '../forms/useFormSave';
import {
  applyRoleTemplate,
  concurrencyFromText,
  EMPLOYEE_EDIT_FIELDS,
  editValues,
  employeeFormState,
  isEditingEmployee,
  type EmployeeEditValues,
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

/** The form's values as the service takes them, the concurrency as a number. */
function editPayload(values: EmployeeEditValues): EmployeeFormValue {
  return { ...values, max_concurrent_tasks: concurrencyFromText(values.max_concurrent_tasks) ?? 1 };
}

/** Creates or edits an employee; closes only once the save and the reload succeeded. */
export function EmployeeForm({ value, snapshot, run, roleTemplates, onClose, t }: EmployeeFormProps) {
  const [form, setForm] = useState(() => employeeFormState(value, roleTemplates));
  const [concurrency, setConcurrency] = useState(() => numberText(form.max_concurrent_tasks ?? 1));
  const editing = isEditingEmployee(value, snapshot);
  const set = (change: Partial<EmployeeFormValue>) => setForm((current) => ({ ...current, ...change }));

  const values = { ...editValues(form), max_concurrent_tasks: concurrency };
  const [opened] = useState(() => values);
  const [version] = useState(snapshot.entity_versions?.employees);
  const latestRecord = snapshot.employees.find((employee) => employee.id === value.id);
  const setValues = (next: EmployeeEditValues) => {
    const { max_concurrent_tasks, ...rest } = next;
    set(rest);
    setConcurrency(max_concurrent_tasks);
  };
  const edit = useVersionedSave({
    opened,
    version,
    latest: latestRecord ? editValues(employeeFormState({ ...latestRecord }, roleTemplates)) : null,
    latestVersion: snapshot.entity_versions?.employees,
    fields: EMPLOYEE_EDIT_FIELDS,
    run,
    onClose,
    setForm: setValues,
    request: (next) => (changed, sent) =>
      api.patchEmployee(String(value.id), onlyFields(editPayload(next), changed), sent),
  });
  const create = useFormSave(run, onClose);
  const { saving, refusal, failure, refuse } = editing ? edit : create;
  const submit = () => {
    if (concurrencyFromText(concurrency) === null) {
      return refuse(notANumber([t('field.max_concurrent_tasks')], t));
    }
    if (editing) return edit.submit(values);
    void create.save(() => api.createEmployee(employeePayload(editPayload(values), false)));
  };
  const label = (name: string) => fieldLabel(name, t);
  const text = (name: string, shown: unknown) =>
    name === 'department_id'
      ? departmentLabel(snapshot, String(shown))
      : name === 'status'
        ? statusLabel(String(shown), t)
        : conflictValueText(shown, t);

  return (
    <FormFrame
      title=""
      onSave={submit}
      onCancel={onClose}
      t={t}
      embedded
      saving={saving}
      error={refusal}
      failure={failure}
      aside={editing && edit.conflictPanel(values, { label, text, t })}
    >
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
