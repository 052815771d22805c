import { useState } from 'preact/hooks';
import { ChevronRight, RotateCcw, Sparkles, Square } from 'lucide-preact';
import { translateKey, type Translate } from 'src/i18n';
import { api } from '../../api/client';
import { formatDateTime } from '../../format/dates';
import { docTitle } from '../../format/documents';
import {
  employeeLabel,
  fieldLabel,
  memoryKindLabel,
  productLabel,
  statusLabel,
  workflowLabel,
} from '../../format/labels';
import { actionKey, isSpecLocked, isSpecPending } from '../../model/actions';
import { SPEC_LIST_FIELDS, TASK_ACTIONS_BY_STATUS } from '../../model/enums';
import { stopReason, taskTone } from '../../model/failure';
import { assignChoices } from '../../model/workers';
import type { TabId } from '../../shell/tabs';
import type { Task } from '../../model/types';
import type { RunAction, ViewData } from '../../shell/view-props';
import { ActionButton } from '../../widgets/buttons';
import { DetailList, DetailText, InfoGrid } from '../../widgets/display';
import { SelectField } from '../../widgets/fields';
import { ChangesSection } from './changes/ChangesSection';
import { ElapsedTime } from '../running/ElapsedTime';
import { DrawerHead } from './DrawerHead';
import { relatedMemory } from './edits';
import { SpecStatus } from './SpecStatus';
import { StopReason } from './StopReason';
import { TaskEditDialog } from './TaskEditDialog';
import { TaskOutput } from './TaskOutput';
import { useDrawerAction } from './useDrawerAction';
import { describeFailure } from '../../format/service-failure';
import { FailureNotice } from '../../widgets/FailureNotice';

const RELATED_LIMIT = 6;

export interface TaskDrawerProps {
  task: Task;
  data: Pick<ViewData, 'snapshot' | 'busy' | 'pendingAction' | 'pendingSpecTaskIds'>;
  run: RunAction;
  openDocument: (path: string) => void;
  onClose: () => void;
  onOpenSchedule: (id: string) => void;
  onOpenTab: (tab: TabId) => void;
  t: Translate;
}

/** Everything known about a task, the actions its status allows, and its edit dialog. */
export function TaskDrawer({
  task,
  data,
  run,
  openDocument,
  onClose,
  onOpenSchedule,
  onOpenTab,
  t,
}: TaskDrawerProps) {
  const { snapshot, busy, pendingAction } = data;
  const [editing, setEditing] = useState(false);
  const [chosenAssignee, setChosenAssignee] = useState<string | null>(null);
  const none = t('info.none');
  const orNone = (value: unknown) =>
    value === null || value === undefined || value === '' ? none : String(value);
  const drawerAction = useDrawerAction(run);
  const act = (action: string, payload?: Record<string, unknown>) =>
    drawerAction.act(() => api.taskAction(task.id, action, payload), actionKey('task', task.id, action));
  const pending = (action: string) => pendingAction === actionKey('task', task.id, action);

  const scheduleRows: [string, string][] = task.schedule_id
    ? [
        [t('schedule.id'), task.schedule_id],
        [t('schedule.runId'), orNone(task.schedule_run_id)],
        [t('schedule.runIndex'), orNone(task.run_index)],
        [t('schedule.scheduledFor'), task.scheduled_for ? formatDateTime(task.scheduled_for, t) : none],
        [t('schedule.templateVersion'), orNone(task.template_version)],
      ]
    : [];
  const memory = relatedMemory(snapshot.memory, task).slice(0, RELATED_LIMIT);
  const contextPack = snapshot.brain?.recent_context_packs.find(
    (entry) => entry.path === `brain/context-packs/${task.id}.md`,
  );

  const choices = assignChoices(snapshot, task.assignee_employee_id);
  const assignee = chosenAssignee ?? choices.preselected;
  const reason = stopReason(task);
  const tone = taskTone(task);

  return (
    <>
      <DrawerHead id={task.id} title={task.title} t={t} onClose={onClose} />
      <div class="drawer-body">
        <p class={tone ? `status-strip ${tone}` : 'status-strip'} data-testid="task-status">
          {statusLabel(task.status, t)}
        </p>
        {task.status === 'running' && <ElapsedTime since={task.updated_at} t={t} />}
        {reason && <StopReason text={reason} tone={tone === 'danger' ? 'danger' : 'warn'} t={t} />}
        <SpecStatus task={task} t={t} />
        <p class="muted">{task.description}</p>
        <InfoGrid
          items={[
            [t('info.assignee'), employeeLabel(snapshot, task.assignee_employee_id, t)],
            [t('info.reviewer'), employeeLabel(snapshot, task.reviewer_employee_id, t)],
            [t('info.product'), task.product_id ? productLabel(snapshot, task.product_id, t) : none],
            [t('info.workflow'), workflowLabel(snapshot, task.workflow_id)],
            ...scheduleRows,
            [
              t('info.report'),
              task.report_path ? (
                <button type="button" class="link-button" onClick={() => openDocument(task.report_path!)}>
                  {task.report_path}
                </button>
              ) : (
                none
              ),
            ],
            [t('info.attempts'), `${task.attempt_count}/${task.max_attempts}`],
            [t('info.updated'), formatDateTime(task.updated_at, t)],
          ]}
        />
        <DetailText title={fieldLabel('goal', t)} text={task.goal} />
        <DetailText title={fieldLabel('context', t)} text={task.context} />
        {SPEC_LIST_FIELDS.map((field) => (
          <DetailList key={field} title={fieldLabel(field, t)} items={task[field] ?? []} t={t} />
        ))}
        {memory.length > 0 && (
          <section class="detail-section">
            <h3>{t('memory.related')}</h3>
            <div class="related-memory-list">
              {memory.map((entry) => (
                <button type="button" key={entry.path} onClick={() => openDocument(entry.path)}>
                  <small>{memoryKindLabel(entry.kind, t)}</small>
                  <span>{docTitle(entry.title, entry.path, t)}</span>
                </button>
              ))}
            </div>
          </section>
        )}
        {contextPack && (
          <section class="detail-section">
            <h3>{t('brain.context')}</h3>
            <div class="related-memory-list">
              <button type="button" onClick={() => openDocument(contextPack.path)}>
                <small>{formatDateTime(contextPack.updated_at, t)}</small>
                <span>{t('brain.openContextPack')}</span>
              </button>
            </div>
          </section>
        )}
        <TaskOutput task={task} t={t} />
        <ChangesSection
          task={task}
          employeeName={employeeLabel(snapshot, task.assignee_employee_id, t)}
          busy={busy}
          pendingAction={pendingAction}
          run={run}
          t={t}
        />
        <div class="action-grid">
          {task.status === 'idea' && (
            <ActionButton
              className="primary"
              disabled={busy || isSpecLocked(task, data.pendingSpecTaskIds)}
              loading={isSpecPending(task, pendingAction, data.pendingSpecTaskIds)}
              onClick={() => act('spec')}
            >
              <Sparkles size={16} aria-hidden="true" />
              {task.spec_error ? t('action.specAgain') : t('action.spec')}
            </ActionButton>
          )}
          {task.status === 'spec' && (
            <div class="assign-row">
              {choices.workers.size === 0 && (
                <p class="notice warn assign-nobody" role="status">
                  <span>{t('workers.nobody')}</span>
                  <button type="button" class="secondary" onClick={() => onOpenTab('employees')}>
                    {t('workers.openEmployees')}
                  </button>
                </p>
              )}
              <SelectField
                compact
                label={fieldLabel('assignee_employee_id', t)}
                value={assignee}
                options={assignee === '' ? ['', ...choices.options] : choices.options}
                emptyLabel={t('form.required')}
                optionLabel={(id) =>
                  choices.workers.has(id)
                    ? employeeLabel(snapshot, id, t)
                    : `${employeeLabel(snapshot, id, t)} · ${t('workers.cannotRun')}`
                }
                onChange={setChosenAssignee}
                t={t}
                testId="assign-select"
              />
              <ActionButton
                className="primary"
                disabled={busy || assignee === ''}
                loading={pending('assign')}
                onClick={() => act('assign', { employee_id: assignee })}
              >
                <ChevronRight size={16} aria-hidden="true" />
                {t('action.assign')}
              </ActionButton>
            </div>
          )}
          {(TASK_ACTIONS_BY_STATUS[task.status] ?? []).map((action) => (
            <ActionButton
              key={action}
              className={action === 'run_again' ? 'primary' : undefined}
              disabled={busy}
              loading={pending(action)}
              onClick={() => act(action)}
            >
              {action === 'run_again' ? (
                <RotateCcw size={16} aria-hidden="true" />
              ) : action === 'stop' ? (
                <Square size={16} aria-hidden="true" />
              ) : (
                <ChevronRight size={16} aria-hidden="true" />
              )}
              {translateKey(t, `action.${action}`)}
            </ActionButton>
          ))}
        </div>
        {drawerAction.failure !== null && (
          <FailureNotice
            text={describeFailure(drawerAction.failure, t)}
            t={t}
            onDismiss={drawerAction.dismiss}
            testId="drawer-failure"
          />
        )}
        {task.schedule_id && (
          <button type="button" class="secondary wide" onClick={() => onOpenSchedule(task.schedule_id!)}>
            {t('schedule.view')}
          </button>
        )}
        <button type="button" class="secondary wide" onClick={() => setEditing(true)}>
          {t('task.editFields')}
        </button>
      </div>
      {editing && (
        <TaskEditDialog task={task} snapshot={snapshot} run={run} onClose={() => setEditing(false)} t={t} />
      )}
    </>
  );
}
