import { useState } from 'preact/hooks';
import { Archive, Pause, Play, Sparkles, Zap } from 'lucide-preact';
import { translateKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { formatDateTime } from '../../format/dates';
import { employeeLabel, fieldLabel, productLabel, statusLabel } from '../../format/labels';
import { stringList } from '../../format/text';
import { actionKey } from '../../model/actions';
import { PAGE_SIZE } from '../../model/enums';
import type { Schedule } from '../../model/types';
import type { RunAction, ViewData } from '../../shell/view-props';
import { ActionButton, type Icon } from '../../widgets/buttons';
import { DetailList, DetailText, InfoGrid } from '../../widgets/display';
import { canRunNow } from '../schedules/run-now';
import { DrawerHead } from './DrawerHead';
import { ScheduleEditDialog } from './ScheduleEditDialog';

export interface ScheduleDrawerProps {
  schedule: Schedule;
  data: Pick<ViewData, 'snapshot' | 'pendingAction'>;
  run: RunAction;
  openDocument: (path: string) => void;
  onClose: () => void;
  t: Translate;
}

/** A repeating schedule: its template, its latest runs, its actions and its edit dialog. */
export function ScheduleDrawer({ schedule, data, run, openDocument, onClose, t }: ScheduleDrawerProps) {
  const { snapshot, pendingAction } = data;
  const [editing, setEditing] = useState(false);
  const template = schedule.task_template;
  const none = t('info.none');
  const runs = schedule.run_history.slice(-PAGE_SIZE).reverse();
  const { status } = schedule;

  const button = (action: string, label: string, icon: Icon) => {
    const ButtonIcon = icon;
    return (
      <ActionButton
        key={action}
        loading={pendingAction === actionKey('schedule', schedule.id, action)}
        onClick={() =>
          void run(() => api.scheduleAction(schedule.id, action), actionKey('schedule', schedule.id, action))
        }
      >
        <ButtonIcon size={16} aria-hidden="true" />
        {label}
      </ActionButton>
    );
  };

  return (
    <>
      <DrawerHead id={schedule.id} title={schedule.name} t={t} onClose={onClose} />
      <div class="drawer-body">
        <p class="status-strip">
          {t('schedule.card')} · {statusLabel(status, t)}
        </p>
        <p class="muted">{schedule.raw_idea}</p>
        <InfoGrid
          items={[
            [t('schedule.cadence'), translateKey(t, `schedule.cadence.${schedule.cadence}`)],
            [t('schedule.nextRun'), formatDateTime(schedule.next_run_at, t)],
            [t('schedule.templateVersion'), String(schedule.template_version)],
            [t('schedule.history'), String(schedule.run_history.length)],
            [t('info.product'), template?.product_id ? productLabel(snapshot, template.product_id, t) : none],
            [
              t('info.assignee'),
              template?.assignee_employee_id
                ? employeeLabel(snapshot, template.assignee_employee_id, t)
                : none,
            ],
          ]}
        />
        {schedule.spec_error && <DetailText title={t('schedule.specFailed')} text={schedule.spec_error} />}
        {template && (
          <>
            <DetailText title={t('schedule.template')} text={template.goal || schedule.raw_idea} />
            <DetailText title={fieldLabel('context', t)} text={template.context} />
            {(['scope', 'acceptance_criteria', 'required_evidence', 'requested_actions'] as const).map(
              (field) => (
                <DetailList
                  key={field}
                  title={fieldLabel(field, t)}
                  items={stringList(template[field])}
                  t={t}
                />
              ),
            )}
          </>
        )}
        <section class="detail-section">
          <h3>{t('schedule.history')}</h3>
          {runs.length === 0 ? (
            <p>{t('schedule.noHistory')}</p>
          ) : (
            <div class="related-memory-list">
              {runs.map((entry) => (
                <button
                  type="button"
                  key={entry.schedule_run_id}
                  onClick={() => entry.report_path && openDocument(entry.report_path)}
                >
                  <small>{statusLabel(entry.status, t)}</small>
                  <span>{entry.task_id}</span>
                </button>
              ))}
            </div>
          )}
        </section>
        <div class="action-grid">
          {(status === 'spec_failed' || status === 'draft') && button('spec', t('action.spec'), Sparkles)}
          {schedule.last_report_path && (
            <button
              type="button"
              class="secondary wide"
              onClick={() => openDocument(schedule.last_report_path!)}
            >
              {t('schedule.lastReport')}
            </button>
          )}
          {canRunNow(status) && button('run_now', t('schedules.runNow'), Zap)}
          {status === 'active' && button('pause', t('employees.pause'), Pause)}
          {status === 'paused' && button('resume', t('employees.resume'), Play)}
          {status !== 'archived' &&
            status !== 'completed' &&
            button('archive', t('employees.archive'), Archive)}
        </div>
        <button type="button" class="secondary wide" onClick={() => setEditing(true)}>
          {t('schedule.edit')}
        </button>
      </div>
      {editing && (
        <ScheduleEditDialog
          schedule={schedule}
          version={snapshot.entity_versions?.schedules}
          run={run}
          onClose={() => setEditing(false)}
          t={t}
        />
      )}
    </>
  );
}
