import { BOARD_SCHEDULE_STATUSES, PAGE_SIZE, TASK_STATUSES } from '../../model/enums';
import type { Confirmation, Schedule, Task, TaskStatus } from '../../model/types';

/** The lanes, left to right: one per task status. */
export const LANES: readonly TaskStatus[] = TASK_STATUSES;

function laterFirst(left: string, right: string): number {
  const difference = Date.parse(right) - Date.parse(left);
  return Number.isNaN(difference) ? 0 : difference;
}

/** Order within a lane: latest update first, then latest creation, then id descending. */
export function compareTasks(left: Task, right: Task): number {
  return (
    laterFirst(left.updated_at, right.updated_at) ||
    laterFirst(left.created_at, right.created_at) ||
    right.id.localeCompare(left.id)
  );
}

/** The filtered tasks of each lane, sorted; a status of no lane goes nowhere. */
export function tasksByLane(tasks: readonly Task[]): ReadonlyMap<string, Task[]> {
  const lanes = new Map<string, Task[]>(LANES.map((status) => [status, []]));
  for (const task of tasks) lanes.get(task.status)?.push(task);
  for (const laneTasks of lanes.values()) laneTasks.sort(compareTasks);
  return lanes;
}

/** Schedules that still need attention head the `assigned` lane, in snapshot order. */
export function boardSchedules(schedules: readonly Schedule[]): Schedule[] {
  return schedules.filter((schedule) =>
    (BOARD_SCHEDULE_STATUSES as readonly string[]).includes(schedule.status),
  );
}

/** Ids of tasks with a confirmation awaiting the user's decision. */
export function pendingConfirmationTaskIds(confirmations: readonly Confirmation[]): ReadonlySet<string> {
  return new Set(confirmations.filter((item) => item.status === 'pending').map((item) => item.task_id));
}

/** The lane's limit once its total is known: 8 for small lanes, else the previous limit kept within 8..total. */
export function nextLimit(previous: number, total: number): number {
  if (total <= PAGE_SIZE) return PAGE_SIZE;
  return Math.min(Math.max(previous, PAGE_SIZE), total);
}

/** The cards a lane shows: schedules first, then as many tasks as the rest of the limit allows. */
export function visibleCards<S, T>(schedules: readonly S[], tasks: readonly T[], limit: number) {
  const shownSchedules = schedules.slice(0, limit);
  return { schedules: shownSchedules, tasks: tasks.slice(0, Math.max(0, limit - shownSchedules.length)) };
}
