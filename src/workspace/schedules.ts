import { invalid, refused } from '../errors.js';
import { requestScheduleSpec } from '../engine/schedules/ceo-spec.js';
import { runScheduleNow, SCHEDULE_ENTITY } from '../engine/schedules/fire.js';
import { anchorOf, formatAnchor, isKnownTimeZone, LOCAL_ZONE } from '../engine/schedules/next-run.js';
import { CADENCES, type Schedule, type ScheduleStatus, type TaskTemplate } from '../store/index.js';
import { event, nowIso, type Workspace } from './context.js';
import { actionRefused, getOr404, productName } from './lookups.js';
import { titleFromIdea, writeSpec } from './spec-writer.js';
import { has, nullableText, objectBody, oneOf, refuseUnknown, requiredText, text, timestamp } from './validate.js';
import { assertVersion } from './versions.js';

/** A known time zone name, or a clear refusal: a schedule in an unknown zone would never fire right. */
function knownZone(raw: unknown, field: string): string {
  const zone = text(raw, field, { max: 100 }).trim() || LOCAL_ZONE;
  if (!isKnownTimeZone(zone)) {
    throw invalid(`${field} "${zone}" is not a known time zone; use an IANA name such as Europe/Berlin, or "local".`);
  }
  return zone;
}

/** The wall-clock time of day that later runs repeat, read from the next run in the schedule's zone. */
function runAnchor(nextRunAt: string, zone: string): string {
  return formatAnchor(anchorOf(nextRunAt, zone));
}

export const SCHEDULE_ACTIONS = ['spec', 'pause', 'resume', 'archive', 'run_now'] as const;
export type ScheduleAction = (typeof SCHEDULE_ACTIONS)[number];

export interface ScheduleRequest {
  cadence: (typeof CADENCES)[number];
  next_run_at: string;
  end_at: string | null;
  timezone: string;
}

/** Reads the `schedule` object of an idea. */
export function parseScheduleRequest(raw: unknown): ScheduleRequest {
  const body = objectBody(raw, 'schedule');
  const cadence =
    has(body, 'cadence') && body.cadence !== '' ? oneOf(body.cadence, 'schedule.cadence', CADENCES) : 'daily';
  const nextRun = has(body, 'next_run_at') ? timestamp(body.next_run_at, 'schedule.next_run_at') : nowIso();
  const endAt =
    body.end_at === null || body.end_at === undefined || body.end_at === ''
      ? null
      : timestamp(body.end_at, 'schedule.end_at');
  if (endAt !== null && Date.parse(endAt) <= Date.parse(nextRun)) {
    throw invalid('schedule.end_at must be later than schedule.next_run_at.');
  }
  const timezone = has(body, 'timezone') ? knownZone(body.timezone, 'schedule.timezone') : LOCAL_ZONE;
  return { cadence, next_run_at: nextRun, end_at: endAt, timezone };
}

function templateFor(workspace: Workspace, schedule: Schedule): TaskTemplate {
  const spec = writeSpec({
    description: schedule.raw_idea,
    productName: productName(workspace, schedule.product_id),
    attachments: schedule.attachments,
  });
  const template: TaskTemplate = {
    goal: spec.goal,
    context: spec.context,
    scope: spec.scope,
    acceptance_criteria: spec.acceptance_criteria,
    required_evidence: spec.required_evidence,
    requested_actions: spec.requested_actions,
  };
  if (schedule.product_id) template.product_id = schedule.product_id;
  if (schedule.preferred_assignee_employee_id) {
    template.assignee_employee_id = schedule.preferred_assignee_employee_id;
  }
  return template;
}

/**
 * Writes the run template: the CEO agent's request is queued when it has an adapter (the schedule
 * waits in `specifying`), else the built-in writer answers at once. A blank idea leaves the
 * schedule in `spec_failed` with the reason.
 */
function specified(workspace: Workspace, schedule: Schedule): Schedule {
  if (schedule.raw_idea.trim() === '') {
    return {
      ...schedule,
      status: 'spec_failed',
      spec_error: 'The schedule has no idea text to write a template from; edit the idea first.',
    };
  }
  const asked = requestScheduleSpec(workspace, schedule);
  if (asked) return asked;
  return {
    ...schedule,
    status: 'active',
    spec_error: null,
    task_template: templateFor(workspace, schedule),
    template_version: schedule.template_version + 1,
  };
}

export interface NewScheduleFields {
  raw_idea: string;
  product_id: string | null;
  preferred_assignee_employee_id: string | null;
  attachments: string[];
  auto_generate_spec: boolean;
  schedule: ScheduleRequest;
  uploads?: string[];
}

export function allocateScheduleId(workspace: Workspace): string {
  return workspace.store.transaction(() => `schedule-${workspace.store.nextNumber('schedule')}`);
}

export function insertSchedule(workspace: Workspace, fields: NewScheduleFields, id?: string): Schedule {
  return workspace.store.transaction(() => {
    const scheduleId = id ?? `schedule-${workspace.store.nextNumber('schedule')}`;
    const now = nowIso();
    let schedule: Schedule = {
      id: scheduleId,
      name: titleFromIdea(fields.raw_idea),
      raw_idea: fields.raw_idea,
      status: 'draft',
      cadence: fields.schedule.cadence,
      next_run_at: fields.schedule.next_run_at,
      end_at: fields.schedule.end_at,
      timezone: fields.schedule.timezone,
      run_anchor: runAnchor(fields.schedule.next_run_at, fields.schedule.timezone),
      template_version: 0,
      task_template: null,
      run_history: [],
      last_report_path: null,
      spec_error: null,
      product_id: fields.product_id,
      preferred_assignee_employee_id: fields.preferred_assignee_employee_id,
      attachments: [...fields.attachments, ...(fields.uploads ?? [])],
      created_at: now,
      updated_at: now,
    };
    if (fields.auto_generate_spec) schedule = specified(workspace, schedule);
    workspace.store.change(
      'schedules',
      schedule,
      event('schedule.created', SCHEDULE_ENTITY, scheduleId, `Created schedule ${scheduleId}`),
      { create: true },
    );
    return schedule;
  });
}

const ACTION_FROM: Record<ScheduleAction, ScheduleStatus[]> = {
  spec: ['draft', 'spec_failed'],
  pause: ['active'],
  resume: ['paused'],
  archive: ['draft', 'active', 'specifying', 'spec_failed', 'paused'],
  run_now: ['active', 'paused'],
};

export function runScheduleAction(workspace: Workspace, id: string, rawAction: unknown, expected?: number): Schedule {
  const action = oneOf(rawAction, 'action', SCHEDULE_ACTIONS);
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'schedules', expected);
    const schedule = getOr404(workspace.store.get<Schedule>('schedules', id), 'schedule', id);
    if (!ACTION_FROM[action].includes(schedule.status)) {
      const allowed = SCHEDULE_ACTIONS.filter((name) => ACTION_FROM[name].includes(schedule.status));
      throw actionRefused('schedule', id, action, schedule.status, allowed);
    }
    if (action === 'run_now') {
      if (!schedule.task_template) throw refused(`Cannot run schedule ${id} now: it has no run template yet.`);
      return runScheduleNow(workspace, schedule, new Date());
    }
    let updated: Schedule;
    if (action === 'spec') updated = specified(workspace, schedule);
    else if (action === 'pause') updated = { ...schedule, status: 'paused' };
    else if (action === 'resume') updated = { ...schedule, status: 'active' };
    else updated = { ...schedule, status: 'archived' };
    updated.updated_at = nowIso();
    const archived = action === 'archive';
    workspace.store.change(
      'schedules',
      updated,
      event(
        archived ? 'schedule.archived' : 'schedule.updated',
        SCHEDULE_ENTITY,
        id,
        `${archived ? 'Archived' : 'Updated'} schedule ${id}`,
      ),
    );
    return updated;
  });
}

const PATCHABLE = ['name', 'raw_idea', 'cadence', 'next_run_at', 'end_at', 'timezone'] as const;
const STATUS_KEPT_ON_EDIT: ScheduleStatus[] = ['paused', 'archived', 'completed'];

export function patchSchedule(workspace: Workspace, id: string, rawBody: unknown, expected?: number): Schedule {
  const body = objectBody(rawBody);
  refuseUnknown(
    body,
    PATCHABLE,
    'a schedule edit may change name, raw_idea, cadence, next_run_at, end_at and timezone; use the schedule actions for its status.',
  );
  const changes: Partial<Schedule> = {};
  if (has(body, 'name')) changes.name = requiredText(body.name, 'name', { max: 500 });
  if (has(body, 'raw_idea')) changes.raw_idea = text(body.raw_idea, 'raw_idea');
  if (has(body, 'cadence')) changes.cadence = oneOf(body.cadence, 'cadence', CADENCES);
  if (has(body, 'next_run_at')) changes.next_run_at = timestamp(body.next_run_at, 'next_run_at');
  if (has(body, 'end_at')) {
    changes.end_at = nullableText(body.end_at, 'end_at') === null ? null : timestamp(body.end_at, 'end_at');
  }
  if (has(body, 'timezone')) changes.timezone = knownZone(body.timezone, 'timezone');
  return workspace.store.transaction(() => {
    assertVersion(workspace.store, 'schedules', expected);
    const schedule = getOr404(workspace.store.get<Schedule>('schedules', id), 'schedule', id);
    let updated: Schedule = { ...schedule, ...changes, updated_at: nowIso() };
    if (changes.next_run_at !== undefined || changes.timezone !== undefined) {
      updated.run_anchor = runAnchor(updated.next_run_at, updated.timezone);
    }
    if (updated.end_at !== null && Date.parse(updated.end_at) <= Date.parse(updated.next_run_at)) {
      throw invalid('end_at must be later than next_run_at.');
    }
    // A changed idea text makes the run template stale: write it again. Rewriting is no
    // decision to run: a paused, archived or completed schedule keeps its status.
    if (changes.raw_idea !== undefined && changes.raw_idea !== schedule.raw_idea && schedule.task_template) {
      const rewritten = specified(workspace, updated);
      updated = STATUS_KEPT_ON_EDIT.includes(schedule.status) ? { ...rewritten, status: schedule.status } : rewritten;
    }
    workspace.store.change(
      'schedules',
      updated,
      event('schedule.updated', SCHEDULE_ENTITY, id, `Updated schedule ${id}`),
    );
    return updated;
  });
}
