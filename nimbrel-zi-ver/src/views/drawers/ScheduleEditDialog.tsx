import { useState } from 'preact/hooks';
import { translateKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { fieldLabel } from '../../format/labels';
import { CADENCES } from '../../model/enums';
import type { Schedule } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { SelectField, TextAreaField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { Modal } from '../../widgets/Modal';
import { scheduleEditForm, schedulePatch, type ScheduleEditForm } from './edits';
import { useFormSave } from '../forms/useFormSave';

export interface ScheduleEditDialogProps {
  schedule: Schedule;
  version: number | undefined;
  run: RunAction;
  onClose: () => void;
  t: Translate;
}

export function ScheduleEditDialog({ schedule, version, run, onClose, t }: ScheduleEditDialogProps) {
  const [opened] = useState(() => scheduleEditForm(schedule));
  const [form, setForm] = useState(opened);
  const set = (patch: Partial<ScheduleEditForm>) => setForm((current) => ({ ...current, ...patch }));
  const { saving, save } = useFormSave(run, onClose);
  const submit = () => {
    const patch = schedulePatch(opened, form);
    if (Object.keys(patch).length === 0) return onClose();
    void save(() => api.patchSchedule(schedule.id, patch, version));
  };
  return (
    <Modal title={t('schedule.edit')} onClose={onClose} t={t}>
      <FormFrame title={t('schedule.edit')} onSave={submit} onCancel={onClose} t={t} embedded saving={saving}>
        <TextField label={fieldLabel('name', t)} value={form.name} onChange={(name) => set({ name })} />
        <SelectField
          label={t('schedule.cadence')}
          value={form.cadence}
          options={CADENCES}
          optionLabel={(cadence) => translateKey(t, `schedule.cadence.${cadence}`)}
          onChange={(cadence) => set({ cadence })}
          t={t}
        />
        <TextAreaField
          label={fieldLabel('idea', t)}
          value={form.raw_idea}
          onChange={(raw_idea) => set({ raw_idea })}
        />
        <TextField
          type="datetime-local"
          label={t('schedule.nextRun')}
          value={form.next_run_at}
          onChange={(next_run_at) => set({ next_run_at })}
        />
        <TextField
          type="datetime-local"
          label={t('schedule.endAt')}
          value={form.end_at}
          onChange={(end_at) => set({ end_at })}
        />
        <TextField
          label={t('schedule.timezone')}
          value={form.timezone}
          onChange={(timezone) => set({ timezone })}
        />
      </FormFrame>
    </Modal>
  );
}
