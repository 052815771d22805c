import { useState } from 'preact/hooks';
import { translateKey, type MessageKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { fieldLabel } from '../../format/labels';
import { CADENCES } from '../../model/enums';
import type { Schedule } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { SelectField, TextAreaField, TextField } from '../../widgets/fields';
import { FormFrame } from '../../widgets/FormFrame';
import { Modal } from '../../widgets/Modal';
import { conflictValueText } from '../forms/conflict-text';
import { useVersionedSave } from '../forms/useVersionedSave';
import { SCHEDULE_EDIT_FIELDS, scheduleEditForm, scheduleFieldsPatch, type ScheduleEditForm } from './edits';

const SCHEDULE_LABELS: Partial<Record<string, MessageKey>> = {
  raw_idea: 'field.idea',
  cadence: 'schedule.cadence',
  next_run_at: 'schedule.nextRun',
  end_at: 'schedule.endAt',
  timezone: 'schedule.timezone',
};

export interface ScheduleEditDialogProps {
  schedule: Schedule;
  version: number | undefined;
  run: RunAction;
  onClose: () => void;
  t: Translate;
}

export function ScheduleEditDialog({ schedule, version, run, onClose, t }: ScheduleEditDialogProps) {
  const [opened] = useState(() => scheduleEditForm(schedule));
  const [openedVersion] = useState(version);
  const [form, setForm] = useState(opened);
  const set = (patch: Partial<ScheduleEditForm>) => setForm((current) => ({ ...current, ...patch }));
  const { saving, failure, submit, conflictPanel } = useVersionedSave({
    opened,
    version: openedVersion,
    latest: scheduleEditForm(schedule),
    latestVersion: version,
    fields: SCHEDULE_EDIT_FIELDS,
    run,
    onClose,
    setForm,
    request: (values) => (changed, sent) =>
      api.patchSchedule(schedule.id, scheduleFieldsPatch(values, changed), sent),
  });
  const label = (name: string) => (SCHEDULE_LABELS[name] ? t(SCHEDULE_LABELS[name]) : fieldLabel(name, t));
  return (
    <Modal title={t('schedule.edit')} onClose={onClose} t={t}>
      <FormFrame
        title={t('schedule.edit')}
        onSave={() => submit(form)}
        onCancel={onClose}
        t={t}
        embedded
        saving={saving}
        failure={failure}
        aside={conflictPanel(form, { label, text: (_, value) => conflictValueText(value, t), t })}
      >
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
