import { memo } from 'preact/compat';
import { useState } from 'preact/hooks';
import type { Translate } from 'src/i18n';
import { fillPlaceholders } from 'src/i18n';
import { statusLabel } from '../../format/labels';
import { isSpecLocked, isSpecPending } from '../../model/actions';
import { PAGE_SIZE } from '../../model/enums';
import type { Schedule, Task } from '../../model/types';
import { classes } from '../../widgets/buttons';
import { ScheduleCard, TaskCard, type Names } from './cards';
import { nextLimit, visibleCards } from './lanes';

/** The visible-card limit, worked out again whenever the lane's total changes; `more` adds 8. */
function useLaneLimit(total: number): [number, () => void] {
  const [state, setState] = useState(() => ({ total, limit: nextLimit(PAGE_SIZE, total) }));
  let current = state;
  if (state.total !== total) {
    current = { total, limit: nextLimit(state.limit, total) };
    setState(current);
  }
  const more = () => setState((s) => ({ total: s.total, limit: Math.min(s.limit + PAGE_SIZE, s.total) }));
  return [current.limit, more];
}

export interface BoardLaneProps {
  status: string;
  tasks: readonly Task[];
  schedules: readonly Schedule[];
  names: Names;
  knownIds: ReadonlySet<string>;
  t: Translate;
  selectedTaskId: string | null;
  selectedScheduleId: string | null;
  pendingConfirmations: ReadonlySet<string>;
  pendingAction: string | null;
  pendingSpecTaskIds: readonly string[];
  runtimePaused: boolean;
  onSelectTask: (id: string) => void;
  onSelectSchedule: (id: string) => void;
  onSpec: (id: string) => void;
  onNewIdea: () => void;
}

export const BoardLane = memo(function BoardLane(props: BoardLaneProps) {
  const { status, tasks, schedules, t } = props;
  const total = schedules.length + tasks.length;
  const [limit, more] = useLaneLimit(total);
  const shown = visibleCards(schedules, tasks, limit);
  const isIdea = status === 'idea';
  const label = statusLabel(status, t);
  return (
    <section
      class={classes('lane', total === 0 && 'empty')}
      aria-label={`${label} ${tasks.length}`}
      data-status={status}
      onClick={isIdea ? (event) => event.target === event.currentTarget && props.onNewIdea() : undefined}
    >
      <header class="lane-head">
        <span>{label}</span>
        <b>{total}</b>
      </header>
      {shown.schedules.map((schedule) => (
        <ScheduleCard
          key={schedule.id}
          schedule={schedule}
          names={props.names}
          knownIds={props.knownIds}
          t={t}
          selected={schedule.id === props.selectedScheduleId}
          onSelect={props.onSelectSchedule}
        />
      ))}
      {shown.tasks.map((task) => (
        <TaskCard
          key={task.id}
          task={task}
          names={props.names}
          knownIds={props.knownIds}
          t={t}
          selected={task.id === props.selectedTaskId}
          pendingConfirmation={props.pendingConfirmations.has(task.id)}
          specPending={isIdea && isSpecPending(task, props.pendingAction, props.pendingSpecTaskIds)}
          specBlocked={props.pendingAction !== null || isSpecLocked(task, props.pendingSpecTaskIds)}
          runtimePaused={props.runtimePaused}
          onSelect={props.onSelectTask}
          onSpec={props.onSpec}
        />
      ))}
      {isIdea && tasks.length === 0 && (
        <button type="button" class="lane-empty" onClick={props.onNewIdea}>
          {t('board.emptyIdeaLane')}
        </button>
      )}
      {total > limit && (
        <button type="button" class="lane-more" onClick={more}>
          {fillPlaceholders(t('board.moreTasks'), { count: total - limit })}
        </button>
      )}
    </section>
  );
});
