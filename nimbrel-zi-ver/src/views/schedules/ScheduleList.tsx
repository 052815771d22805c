import { useState } from 'preact/hooks';
import { Pause, Pencil, Play, Zap } from 'lucide-preact';
import { translateKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { formatDateTime } from '../../format/dates';
import { statusLabel } from '../../format/labels';
import { actionKey } from '../../model/actions';
import type { Schedule } from '../../model/types';
import type { RunAction } from '../../shell/view-props';
import { ActionButton } from '../../widgets/buttons';
import { ScheduleEditDialog } from '../drawers/ScheduleEditDialog';
import { canRunNow } from './run-now';

export interface ScheduleListProps {
  schedules: readonly Schedule[];
  version: number | undefined;
  run: RunAction;
  pendingAction: string | null;
  t: Translate;
}

/** Every schedule that is not archived, each with Run now, Pause or Resume, and Edit. */
export function ScheduleList({ schedules, version, run, pendingAction, t }: ScheduleListProps) {
  const [editingId, setEditingId] = useState<string | null>(null);
  const shown = schedules.filter((schedule) => schedule.status !== 'archived');
  const editing = shown.find((schedule) => schedule.id === editingId);
  if (shown.length === 0) return <p class="muted">{t('schedules.empty')}</p>;
  const act = (id: string, action: string) =>
    void run(() => api.scheduleAction(id, action), actionKey('schedule', id, action));
  const pending = (id: string, action: string) => pendingAction === actionKey('schedule', id, action);
  return (
    <div class="schedule-list">
      {shown.map((schedule) => (
        <article class="list-item schedule-row" key={schedule.id} data-schedule-row={schedule.id}>
          <div class="confirm-body">
            <strong>{schedule.name}</strong>
            <span class="muted">
              {translateKey(t, `schedule.cadence.${schedule.cadence}`)} · {t('schedule.nextRun')}{' '}
              {formatDateTime(schedule.next_run_at, t)} · {statusLabel(schedule.status, t)}
            </span>
          </div>
          <div class="tight-row">
            {canRunNow(schedule.status) && (
              <ActionButton
                className="primary"
                loading={pending(schedule.id, 'run_now')}
                onClick={() => act(schedule.id, 'run_now')}
              >
                <Zap size={16} aria-hidden="true" />
                {t('schedules.runNow')}
              </ActionButton>
            )}
            {schedule.status === 'active' && (
              <ActionButton loading={pending(schedule.id, 'pause')} onClick={() => act(schedule.id, 'pause')}>
                <Pause size={16} aria-hidden="true" />
                {t('employees.pause')}
              </ActionButton>
            )}
            {schedule.status === 'paused' && (
              <ActionButton
                loading={pending(schedule.id, 'resume')}
                onClick={() => act(schedule.id, 'resume')}
              >
                <Play size={16} aria-hidden="true" />
                {t('employees.resume')}
              </ActionButton>
            )}
            <button type="button" onClick={() => setEditingId(schedule.id)}>
              <Pencil size={16} aria-hidden="true" />
              {t('schedules.edit')}
            </button>
          </div>
        </article>
      ))}
      {editing && (
        <ScheduleEditDialog
          schedule={editing}
          version={version}
          run={run}
          onClose={() => setEditingId(null)}
          t={t}
        />
      )}
    </div>
  );
}
