/**
 * Schedules that fire: each due run of an active schedule becomes a task made from the
 * schedule's template, assigned as the template says. Runs missed while the service was down
 * fire once, not once per missed period; `once` schedules and those past their `end_at`
 * complete. Each run is one transaction: the task, the schedule's history and its next run,
 * and their events land together or not at all.
 */
import {
  CEO_AGENT_ID,
  type Employee,
  type Schedule,
  type ScheduleRun,
  type Task,
  type TaskStatus,
} from '../../store/index.js';
import { event, saveNew, type Workspace } from '../../workspace/context.js';
import { buildTask } from '../../workspace/tasks/index.js';
import { anchorOf, LOCAL_ZONE, nextRunAfter, parseAnchor, type Anchor } from './next-run.js';

/** Schedule events are filed under their own entity type, with `schedule.` event types. */
export const SCHEDULE_ENTITY = 'schedule';

export interface FiredRun {
  schedule_id: string;
  task_id: string;
  status: TaskStatus;
}

/** The wall-clock time a schedule repeats: its stored anchor, or its next run read in its zone. */
export function scheduleAnchor(schedule: Schedule): Anchor {
  const stored = typeof schedule.run_anchor === 'string' ? parseAnchor(schedule.run_anchor) : null;
  return stored ?? anchorOf(schedule.next_run_at, zoneOf(schedule));
}

export function zoneOf(schedule: Schedule): string {
  return schedule.timezone || LOCAL_ZONE;
}

function activeAssignee(workspace: Workspace, id: string | undefined): string | null {
  if (!id) return null;
  const employee = workspace.store.get<Employee>('employees', id);
  return employee?.status === 'active' ? id : null;
}

function taskFromTemplate(workspace: Workspace, schedule: Schedule, taskId: string, runIndex: number): Task {
  const template = schedule.task_template ?? {};
  const assignee = activeAssignee(workspace, template.assignee_employee_id);
  return buildTask(workspace, taskId, {
    title: schedule.name,
    description: schedule.raw_idea,
    product_id: template.product_id ?? schedule.product_id,
    assignee_employee_id: assignee ?? template.assignee_employee_id ?? CEO_AGENT_ID,
    attachments: schedule.attachments,
    // Without an active assignee the run waits in `spec` for the person to assign it.
    status: assignee ? 'assigned' : 'spec',
    extra: {
      goal: template.goal ?? schedule.raw_idea,
      context: template.context ?? '',
      scope: template.scope ?? [],
      acceptance_criteria: template.acceptance_criteria ?? [],
      required_evidence: template.required_evidence ?? [],
      requested_actions: template.requested_actions ?? [],
      schedule_id: schedule.id,
      schedule_run_id: `${schedule.id}-run-${runIndex}`,
      run_index: runIndex,
      scheduled_for: schedule.next_run_at,
      template_version: schedule.template_version,
    },
  });
}

/** Where a schedule goes after a run at `now`: its next run, or completed. */
function advanced(schedule: Schedule, now: Date): Pick<Schedule, 'status' | 'next_run_at'> {
  const next = nextRunAfter(schedule.cadence, scheduleAnchor(schedule), zoneOf(schedule), now);
  if (next === null || (schedule.end_at !== null && next.getTime() > Date.parse(schedule.end_at))) {
    return { status: 'completed', next_run_at: schedule.next_run_at };
  }
  return { status: schedule.status, next_run_at: next.toISOString() };
}

function fireOne(workspace: Workspace, id: string, now: Date): FiredRun | null {
  return workspace.store.transaction(() => {
    const schedule = workspace.store.get<Schedule>('schedules', id);
    if (!schedule || schedule.status !== 'active' || Date.parse(schedule.next_run_at) > now.getTime()) return null;
    const at = now.toISOString();
    if (schedule.end_at !== null && Date.parse(schedule.next_run_at) > Date.parse(schedule.end_at)) {
      const completed: Schedule = { ...schedule, status: 'completed', updated_at: at };
      workspace.store.change(
        'schedules',
        completed,
        event('schedule.updated', SCHEDULE_ENTITY, id, `Updated schedule ${id}`),
      );
      return null;
    }
    return makeRun(workspace, schedule, now, advanced(schedule, now));
  });
}

/**
 * One run of a schedule: its task from the template, its place in the history and the schedule's
 * `next` status and run time, in the caller's transaction.
 */
function makeRun(
  workspace: Workspace,
  schedule: Schedule,
  now: Date,
  next: Pick<Schedule, 'status' | 'next_run_at'>,
  scheduledFor = schedule.next_run_at,
): FiredRun & { schedule: Schedule } {
  const runIndex = schedule.run_history.length + 1;
  const taskId = `task-${workspace.store.nextNumber('task')}`;
  const built = taskFromTemplate(workspace, schedule, taskId, runIndex);
  const task = saveNew(workspace, 'tasks', { ...built, scheduled_for: scheduledFor });
  const run: ScheduleRun = { schedule_run_id: task.schedule_run_id as string, status: task.status, task_id: taskId };
  const updated: Schedule = {
    ...schedule,
    ...next,
    run_history: [...schedule.run_history, run],
    updated_at: now.toISOString(),
  };
  workspace.store.change(
    'schedules',
    updated,
    event('schedule.task_created', SCHEDULE_ENTITY, schedule.id, `Schedule ${schedule.id} created task ${taskId}`),
  );
  return { schedule_id: schedule.id, task_id: taskId, status: task.status, schedule: updated };
}

/** A run asked for by the person ("Run now"): made as a due one would be; the regular times stay. */
export function runScheduleNow(workspace: Workspace, schedule: Schedule, now: Date): Schedule {
  const keep = { status: schedule.status, next_run_at: schedule.next_run_at };
  return makeRun(workspace, schedule, now, keep, now.toISOString()).schedule;
}

/** Fires every active schedule that is due at `now`; returns the runs made. */
export function fireDueSchedules(workspace: Workspace, now: Date): FiredRun[] {
  const fired: FiredRun[] = [];
  for (const schedule of workspace.store.list<Schedule>('schedules')) {
    if (schedule.status !== 'active' || Date.parse(schedule.next_run_at) > now.getTime()) continue;
    const run = fireOne(workspace, schedule.id, now);
    if (run) fired.push(run);
  }
  return fired;
}

const SETTLED: readonly TaskStatus[] = ['reported', 'failed', 'cancelled', 'archived'];

/**
 * Copies each open run's task status (and report) into the schedule's history, so the drawer
 * shows how the runs went. Settled runs are not read again.
 */
export function syncScheduleRuns(workspace: Workspace, now: Date): void {
  for (const schedule of workspace.store.list<Schedule>('schedules')) {
    if (!schedule.run_history.some((run) => !SETTLED.includes(run.status))) continue;
    workspace.store.transaction(() => {
      const current = workspace.store.get<Schedule>('schedules', schedule.id);
      if (!current) return;
      let changed = false;
      let lastReport = current.last_report_path;
      const history = current.run_history.map((run) => {
        if (SETTLED.includes(run.status)) return run;
        const task = workspace.store.get<Task>('tasks', run.task_id);
        if (!task || (task.status === run.status && (task.report_path ?? undefined) === run.report_path)) return run;
        changed = true;
        const next: ScheduleRun = { ...run, status: task.status };
        if (task.report_path) {
          next.report_path = task.report_path;
          lastReport = task.report_path;
        }
        return next;
      });
      if (!changed) return;
      // The runs' statuses follow their tasks; the task changes already announced themselves.
      const synced: Schedule = {
        ...current,
        run_history: history,
        last_report_path: lastReport,
        updated_at: now.toISOString(),
      };
      workspace.store.change('schedules', synced, null);
    });
  }
}
