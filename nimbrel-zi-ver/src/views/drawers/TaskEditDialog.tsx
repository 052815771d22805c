import { useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { api } from '../../api/client';
import { departmentLabel, employeeLabel, fieldLabel, productLabel, workflowLabel } from '../../format/labels';
import { asText } from '../../format/text';
import type { Snapshot, Task } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { ListField, SelectField, TextAreaField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { Modal } from '../../widgets/Modal';
import { notANumber } from '../forms/not-a-number';
import { conflictValueText } from '../forms/conflict-text';
import { useVersionedSave } from '../forms/useVersionedSave';
import {
  invalidTaskNumbers,
  TASK_EDIT_FIELDS,
  taskEditForm,
  taskFieldsPatch,
  type TaskEditForm,
} from './edits';

type ListName = 'scope' | 'out_of_scope' | 'acceptance_criteria' | 'required_evidence' | 'requested_actions';
const LISTS: readonly ListName[] = [
  'scope',
  'out_of_scope',
  'acceptance_criteria',
  'required_evidence',
  'requested_actions',
];

export interface TaskEditDialogProps {
  task: Task;
  snapshot: Snapshot;
  run: RunAction;
  onClose: () => void;
  t: Translate;
}

/** Edits a task's fields; the dialog closes only once the edit and the reload succeeded. */
export function TaskEditDialog({ task, snapshot, run, onClose, t }: TaskEditDialogProps) {
  const [opened] = useState(() => taskEditForm(task));
  const [version] = useState(snapshot.entity_versions?.tasks);
  const [form, setForm] = useState(opened);
  const set = (patch: Partial<TaskEditForm>) => setForm((current) => ({ ...current, ...patch }));
  const { saving, refusal, failure, refuse, submit, conflictPanel } = useVersionedSave({
    opened,
    version,
    latest: taskEditForm(task),
    latestVersion: snapshot.entity_versions?.tasks,
    fields: TASK_EDIT_FIELDS,
    run,
    onClose,
    setForm,
    request: (values) => (changed, sent) => api.patchTask(task.id, taskFieldsPatch(values, changed), sent),
  });
  const save = () => {
    const invalid = invalidTaskNumbers(form);
    if (invalid.length > 0) return refuse(notANumber(invalid.map(label), t));
    submit(form);
  };
  const label = (name: string) => fieldLabel(name, t);
  const select = (name: keyof TaskEditForm, options: string[], optionLabel: (id: string) => string) => (
    <SelectField
      label={label(name)}
      value={asText(form[name])}
      options={options}
      optionLabel={optionLabel}
      emptyLabel={t('info.none')}
      onChange={(value) => set({ [name]: value })}
      t={t}
    />
  );
  const number = (name: 'timeout_seconds' | 'max_attempts') => (
    <TextField label={label(name)} value={form[name]} onChange={(text) => set({ [name]: text })} />
  );

  return (
    <Modal title={t('task.edit')} onClose={onClose} t={t} wide>
      <FormFrame
        title={t('task.edit')}
        onSave={save}
        onCancel={onClose}
        t={t}
        embedded
        saving={saving}
        error={refusal}
        failure={failure}
        aside={conflictPanel(form, { label, text: (_, value) => conflictValueText(value, t), t })}
      >
        <TextField label={label('title')} value={form.title} onChange={(title) => set({ title })} />
        {(['description', 'goal', 'context'] as const).map((name) => (
          <TextAreaField
            key={name}
            label={label(name)}
            value={form[name]}
            onChange={(value) => set({ [name]: value })}
          />
        ))}
        {select('product_id', ['', ...snapshot.products.map((p) => p.id)], (id) =>
          productLabel(snapshot, id, t),
        )}
        {select(
          'department_id',
          snapshot.departments.map((d) => d.id),
          (id) => departmentLabel(snapshot, id),
        )}
        {select(
          'assignee_employee_id',
          snapshot.employees.map((e) => e.id),
          (id) => employeeLabel(snapshot, id, t),
        )}
        {select(
          'reviewer_employee_id',
          snapshot.employees.map((e) => e.id),
          (id) => employeeLabel(snapshot, id, t),
        )}
        {select(
          'workflow_id',
          snapshot.workflows.map((w) => w.id),
          (id) => workflowLabel(snapshot, id),
        )}
        {LISTS.map((name) => (
          <ListField
            key={name}
            label={label(name)}
            value={form[name]}
            onChange={(items) => set({ [name]: items })}
          />
        ))}
        <TextField
          label={label('scheduled_at')}
          value={form.scheduled_at}
          onChange={(scheduled_at) => set({ scheduled_at })}
        />
        {number('timeout_seconds')}
        {number('max_attempts')}
      </FormFrame>
    </Modal>
  );
}
