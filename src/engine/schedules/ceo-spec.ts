/**
 * A schedule's run template written by the CEO agent: while the CEO has a usable adapter, asking
 * for a template puts the schedule in `specifying` and queues a request that the engine runs like
 * an idea's spec request; the answer makes the schedule `active` with the new template, and an
 * unusable answer leaves it `spec_failed` with the reason. Without an adapter the built-in writer
 * answers at once.
 */
import { log } from '../../server/log.js';
import { CEO_AGENT_ID, type Schedule, type Task, type TaskTemplate } from '../../store/index.js';
import { event, type Workspace } from '../../workspace/context.js';
import { buildTask } from '../../workspace/tasks/index.js';
import type { ActiveRun } from '../active-run.js';
import { addCost } from '../budget.js';
import { ceoAdapter } from '../ceo-queue.js';
import { SPEC_FAILED_SUMMARY } from '../ceo-outcomes.js';
import type { ProcessOutcome } from '../process-runner.js';
import { isFailure, readAttempt } from '../result-reader.js';
import { jobRecords, runRecords } from '../run-records.js';
import { checkSpecAnswer, type SpecFields } from '../spec-check.js';
import { SCHEDULE_ENTITY } from './fire.js';

export const SCHEDULE_SPEC = 'schedule_spec' as const;

/** The schedule's idea in the shape of the task its spec is for, so the CEO's request reads like an idea's. */
export function scheduleAsIdea(workspace: Workspace, schedule: Schedule): Task {
  return buildTask(workspace, schedule.id, {
    title: schedule.name,
    description: schedule.raw_idea,
    product_id: schedule.product_id,
    assignee_employee_id: schedule.preferred_assignee_employee_id ?? CEO_AGENT_ID,
    attachments: schedule.attachments,
    status: 'idea',
  });
}

/**
 * Queues the CEO's request when the CEO has an adapter; returns the schedule in `specifying`,
 * or null when the built-in writer is to answer. Call inside the schedule's change.
 */
export function requestScheduleSpec(workspace: Workspace, schedule: Schedule, now = Date.now()): Schedule | null {
  if (!ceoAdapter(workspace.store)) return null;
  jobRecords.add(workspace.store, schedule.id, SCHEDULE_SPEC, now);
  return { ...schedule, status: 'specifying', spec_error: null };
}

function templateOf(fields: SpecFields): TaskTemplate {
  const template: TaskTemplate = {
    goal: fields.goal,
    context: fields.context,
    scope: fields.scope,
    acceptance_criteria: fields.acceptance_criteria,
    required_evidence: fields.required_evidence,
    requested_actions: fields.requested_actions,
    assignee_employee_id: fields.assignee_employee_id,
  };
  if (fields.product_id) template.product_id = fields.product_id;
  return template;
}

function finish(workspace: Workspace, scheduleId: string, change: (schedule: Schedule) => Schedule): void {
  workspace.store.transaction(() => {
    jobRecords.remove(workspace.store, scheduleId, SCHEDULE_SPEC);
    runRecords.end(workspace.store, scheduleId);
    const schedule = workspace.store.get<Schedule>('schedules', scheduleId);
    // Paused or archived meanwhile: the person's decision stands.
    if (schedule?.status !== 'specifying') return;
    const updated = { ...change(schedule), updated_at: new Date().toISOString() };
    workspace.store.change(
      'schedules',
      updated,
      event('schedule.updated', SCHEDULE_ENTITY, scheduleId, `Updated schedule ${scheduleId}`),
    );
  });
}

export function scheduleSpecFailed(workspace: Workspace, scheduleId: string, reason: string): void {
  log(`template for ${scheduleId} failed: ${reason}`);
  finish(workspace, scheduleId, (schedule) => ({
    ...schedule,
    status: 'spec_failed',
    spec_error: `${SPEC_FAILED_SUMMARY} ${reason}`,
  }));
}

/** The CEO's answer for a schedule: its template, or the reason it could not be used. */
export async function settleScheduleSpec(
  workspace: Workspace,
  run: ActiveRun,
  outcome: ProcessOutcome,
  now: number,
): Promise<void> {
  const schedule = workspace.store.get<Schedule>('schedules', run.taskId);
  const result = run.stopReason
    ? { failure: run.stopReason }
    : await readAttempt(run.adapter, outcome, run.paths.resultFile, run.timeoutSeconds);
  if (!isFailure(result) && result.cost_usd > 0) {
    workspace.store.transaction(() => addCost(workspace, result.cost_usd, now));
  }
  if (!schedule) return scheduleSpecFailed(workspace, run.taskId, 'the schedule is gone');
  if (isFailure(result)) return scheduleSpecFailed(workspace, run.taskId, result.failure);
  if (result.status !== 'reported' || !result.spec) {
    return scheduleSpecFailed(workspace, run.taskId, 'the answer carries no spec object');
  }
  const fields = checkSpecAnswer(workspace, scheduleAsIdea(workspace, schedule), result.spec);
  if (typeof fields === 'string') return scheduleSpecFailed(workspace, run.taskId, fields);
  finish(workspace, run.taskId, (current) => ({
    ...current,
    status: 'active',
    spec_error: null,
    task_template: templateOf(fields),
    template_version: current.template_version + 1,
  }));
}
