import { BOARD_SCHEDULE_STATUSES, PAGE_SIZE, TASK_STATUSES } from '../../model/enums';
import type { Confirmation, Schedule, Task, TaskStatus } from '../../model/types';

/** The lanes, left to right: one per task status. */
export const LANES: readonly TaskStatus[] = TASK_STATUSES;

function laterFirst(left: string, right: string): number {
  return laterFirstParsed(Date.parse(left), Date.parse(right));
}

/** Order within a lane: latest update first, then latest creation, then id descending. */
export function compareTasks(left: Task, right: Task): number {
  return (
    laterFirst(left.updated_at, right.updated_at) ||
    laterFirst(left.created_at, right.created_at) ||
    right.id.localeCompare(left.id)
  );
}

/** A task's times parsed once, so that sorting 1,000 tasks does not parse each time again per comparison. */
interface SortKey {
  task: Task;
  updated: number;
  created: number;
}

function laterFirstParsed(left: number, right: number): number {
  const difference = right - left;
  return Number.isNaN(difference) ? 0 : difference;
}

function compareKeys(left: SortKey, right: SortKey): number {
  return (
    laterFirstParsed(left.updated, right.updated) ||
    laterFirstParsed(left.created, right.created) ||
    right.task.id.localeCompare(left.task.id)
  );
}

/** The filtered tasks of each lane, sorted as `compareTasks` orders them; a status of no lane goes nowhere. */
export function tasksByLane(tasks: readonly Task[]): ReadonlyMap<string, Task[]> {
  const keyed = new Map<string, SortKey[]>(LANES.map((status) => [status, []]));
  for (const task of tasks) {
    keyed
      .get(task.status)
      ?.push({ task, updated: Date.parse(task.updated_at), created: Date.parse(task.created_at) });
  }
  const lanes = new Map<string, Task[]>();
  for (const [status, keys] of keyed)
    lanes.set(
      status,
      keys.sort(compareKeys).map((key) => key.task),
    );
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
