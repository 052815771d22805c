import { memo } from 'preact/compat';
import { Sparkles } from 'lucide-preact';
import type { Translate } from 'src/i18n';
import { formatDateTime } from '../../format/dates';
import { employeeLabel, productLabel, statusLabel } from '../../format/labels';
import { cardReason, firstLine, taskTone } from '../../model/failure';
import type { Schedule, Snapshot, Task } from '../../model/types';
import { Spinner, classes } from '../../widgets/buttons';
import { translateKey } from 'src/i18n';
import { CardReview, cardReviewKey } from './card-review';
import { ElapsedTime } from '../running/ElapsedTime';
import { useEntering } from './entering';

export type Names = Pick<Snapshot, 'employees' | 'products'>;

/**
 * A card's title as the button that opens it. Its press area is stretched over the whole card (in the
 * stylesheet), so the card stays one press target without being a button around the idea card's own
 * button.
 */
function CardOpen({ title, onPress }: { title: string; onPress: () => void }) {
  return (
    <button type="button" class="card-open" onClick={onPress}>
      <strong>{title}</strong>
    </button>
  );
}

export interface TaskCardProps {
  task: Task;
  names: Names;
  t: Translate;
  selected: boolean;
  /** Ids the board already held: a card for one of them does not play the entry animation. */
  knownIds: ReadonlySet<string>;
  pendingConfirmation: boolean;
  /** The spec chip's state: spinning, or ignoring presses while any action or the spec is pending. */
  specPending: boolean;
  specBlocked: boolean;
  /** The runtime is paused: a pending spec waits for it instead of spinning. */
  runtimePaused: boolean;
  onSelect: (id: string) => void;
  onSpec: (id: string) => void;
}

/** The task fields a card shows: a poll brings new task objects, and a card redraws only when these change. */
const SHOWN_FIELDS = [
  'id',
  'title',
  'goal',
  'status',
  'assignee_employee_id',
  'product_id',
  'updated_at',
  'failure_reason',
  'blocked_reason',
  'spec_error',
  'spec_pending',
] as const;

function sameTaskCard(previous: TaskCardProps, next: TaskCardProps): boolean {
  for (const key of Object.keys(next) as (keyof TaskCardProps)[]) {
    if (key !== 'task' && previous[key] !== next[key]) return false;
  }
  return (
    SHOWN_FIELDS.every((field) => previous.task[field] === next.task[field]) &&
    cardReviewKey(previous.task) === cardReviewKey(next.task)
  );
}

export const TaskCard = memo(function TaskCard(props: TaskCardProps) {
  const { task, names, t } = props;
  const entering = useEntering(task.id, props.knownIds);
  const reason = cardReason(task);
  const tone = taskTone(task);
  const waiting = props.specPending && props.runtimePaused;
  return (
    <div
      class={classes('task-card', entering && 'entering', props.selected && 'selected', tone)}
      data-task={task.id}
    >
      <CardOpen title={task.title} onPress={() => props.onSelect(task.id)} />
      <span class="muted">{task.goal}</span>
      <span class="card-meta">
        <span>{employeeLabel(names, task.assignee_employee_id, t)}</span>
        <span>{task.product_id ? productLabel(names, task.product_id, t) : t('board.noProduct')}</span>
      </span>
      {props.pendingConfirmation && <span class="pending-mark">{t('board.pendingConfirmation')}</span>}
      {reason && <span class="card-reason">{firstLine(reason)}</span>}
      {task.status === 'running' && <ElapsedTime since={task.updated_at} t={t} />}
      {waiting && <span class="pending-mark">{t('runtimeBar.waitingForRuntime')}</span>}
      {task.status === 'idea' && !waiting && (
        <button
          type="button"
          class={classes('mini-action', props.specPending && 'loading')}
          aria-busy={props.specPending}
          onClick={() => {
            if (!props.specBlocked) props.onSpec(task.id);
          }}
        >
          {props.specPending ? <Spinner /> : <Sparkles size={14} aria-hidden="true" />}
          {task.spec_error ? t('action.specAgain') : t('action.spec')}
        </button>
      )}
      <CardReview task={task} t={t} />
      <span class="card-meta">
        <span>{statusLabel(task.status, t)}</span>
        <span>{formatDateTime(task.updated_at, t)}</span>
      </span>
    </div>
  );
}, sameTaskCard);

export interface ScheduleCardProps {
  schedule: Schedule;
  names: Names;
  t: Translate;
  selected: boolean;
  knownIds: ReadonlySet<string>;
  onSelect: (id: string) => void;
}

export const ScheduleCard = memo(function ScheduleCard({
  schedule,
  names,
  t,
  selected,
  knownIds,
  onSelect,
}: ScheduleCardProps) {
  const template = schedule.task_template;
  const entering = useEntering(schedule.id, knownIds);
  return (
    <div
      class={classes('task-card schedule-card', entering && 'entering', selected && 'selected')}
      data-schedule={schedule.id}
    >
      <CardOpen title={schedule.name} onPress={() => onSelect(schedule.id)} />
      <span class="muted">{schedule.raw_idea}</span>
      <span class="card-meta">
        <span>
          {template?.assignee_employee_id
            ? employeeLabel(names, template.assignee_employee_id, t)
            : translateKey(t, `schedule.cadence.${schedule.cadence}`)}
        </span>
        <span>
          {template?.product_id
            ? productLabel(names, template.product_id, t)
            : formatDateTime(schedule.next_run_at, t)}
        </span>
      </span>
      {schedule.status === 'spec_failed' && <span class="pending-mark">{t('schedule.specFailed')}</span>}
      <span class="card-meta">
        <span>{t('schedule.card')}</span>
        <span>{statusLabel(schedule.status, t)}</span>
      </span>
    </div>
  );
});
