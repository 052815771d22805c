import type { Task } from '../store/index.js';
import { requestConfirmation } from '../workspace/confirmations.js';
import type { Workspace } from '../workspace/context.js';
import { log } from '../server/log.js';
import { jobRecords, runRecords, type JobPurpose } from './run-records.js';
import type { SpecFields } from './spec-check.js';
import { movedEvent, saveTask } from './task-changes.js';

export const SPEC_FAILED_SUMMARY = 'CEO Agent failed to generate a valid spec patch.';

/** The feed's sentence for a failed spec: the fixed opening the UI recognises, then the task and why. */
export function specFailedSummary(task: Task | undefined, reason: string): string {
  const what = task ? ` for "${task.title}"` : '';
  return `${SPEC_FAILED_SUMMARY.slice(0, -1)}${what}: ${reason}`;
}

function closeJob(workspace: Workspace, taskId: string, purpose: JobPurpose): void {
  jobRecords.remove(workspace.store, taskId, purpose);
  runRecords.end(workspace.store, taskId);
}

/** The CEO's spec fills the idea, which moves on to `spec`. */
export function applyCeoSpec(workspace: Workspace, taskId: string, fields: SpecFields): Task | undefined {
  return workspace.store.transaction(() => {
    closeJob(workspace, taskId, 'spec');
    const task = workspace.store.get<Task>('tasks', taskId);
    if (task?.status !== 'idea') return undefined;
    return saveTask(workspace, task, { ...fields, status: 'spec', spec_error: null, spec_pending: false }, [
      movedEvent('task.updated', taskId, 'spec'),
    ]);
  });
}

/** The idea stays an idea and keeps the reason, shown on its card; the feed says why too. */
export function ceoSpecFailed(workspace: Workspace, taskId: string, reason: string): void {
  log(`spec for ${taskId} failed: ${reason}`);
  workspace.store.transaction(() => {
    closeJob(workspace, taskId, 'spec');
    keepSpecError(workspace, taskId, reason, specFailedSummary(workspace.store.get<Task>('tasks', taskId), reason));
  });
}

/** Stores the reason on the task (any status: a revision fails on a blocked one) with its event. */
function keepSpecError(workspace: Workspace, taskId: string, reason: string, summary: string): void {
  const task = workspace.store.get<Task>('tasks', taskId);
  const failed = { type: 'task.spec_failed', summary };
  if (!task) {
    workspace.store.appendEvent({ ...failed, entity_type: 'task', entity_id: taskId });
    return;
  }
  saveTask(workspace, task, { spec_error: reason, spec_pending: false }, [failed]);
}

/** A revised spec for a blocked task waits for the person: approving re-queues the task. */
export function proposeRevision(workspace: Workspace, taskId: string, fields: SpecFields): void {
  workspace.store.transaction(() => {
    closeJob(workspace, taskId, 'revise');
    const task = workspace.store.get<Task>('tasks', taskId);
    if (task?.status !== 'blocked') return;
    if (task.spec_error) saveTask(workspace, task, { spec_error: null }, []);
    requestConfirmation(workspace, {
      task_id: taskId,
      action: 'revise_spec',
      target_status: 'assigned',
      // What stood before beside what is proposed, so the person sees what the revision changes.
      payload: { spec_patch: revisedFields(fields), spec_before: revisedFields(task) },
    });
  });
}

/** The members of a spec a revision may change, as a confirmation's payload carries them. */
function revisedFields(source: SpecFields | Task): Record<string, unknown> {
  return {
    goal: source.goal,
    context: source.context,
    scope: source.scope,
    out_of_scope: source.out_of_scope,
    acceptance_criteria: source.acceptance_criteria,
    required_evidence: source.required_evidence,
    requested_actions: source.requested_actions,
    assignee_employee_id: source.assignee_employee_id,
  };
}

export function revisionFailed(workspace: Workspace, taskId: string, reason: string): void {
  log(`revised spec for ${taskId} failed: ${reason}`);
  workspace.store.transaction(() => {
    closeJob(workspace, taskId, 'revise');
    const task = workspace.store.get<Task>('tasks', taskId);
    const what = task ? ` of "${task.title}"` : '';
    keepSpecError(workspace, taskId, reason, `CEO Agent failed to revise the spec${what}: ${reason}`);
  });
}
