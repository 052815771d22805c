import type { Task } from '../store/index.js';
import { requestConfirmation } from '../workspace/confirmations.js';
import type { Workspace } from '../workspace/context.js';
import { log } from '../server/log.js';
import { jobRecords, runRecords, type JobPurpose } from './run-records.js';
import type { SpecFields } from './spec-check.js';
import { movedEvent, saveTask } from './task-changes.js';

export const SPEC_FAILED_SUMMARY = 'CEO Agent failed to generate a valid spec patch.';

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
    return saveTask(workspace, task, { ...fields, status: 'spec' }, [movedEvent('task.updated', taskId, 'spec')]);
  });
}

/** The idea stays an idea; the feed says the spec failed and the log says why. */
export function ceoSpecFailed(workspace: Workspace, taskId: string, reason: string): void {
  log(`spec for ${taskId} failed: ${reason}`);
  workspace.store.transaction(() => {
    closeJob(workspace, taskId, 'spec');
    workspace.store.appendEvent({
      type: 'task.spec_failed',
      entity_type: 'task',
      entity_id: taskId,
      summary: SPEC_FAILED_SUMMARY,
      timestamp: new Date().toISOString(),
    });
  });
}

/** A revised spec for a blocked task waits for the person: approving re-queues the task. */
export function proposeRevision(workspace: Workspace, taskId: string, fields: SpecFields): void {
  workspace.store.transaction(() => {
    closeJob(workspace, taskId, 'revise');
    const task = workspace.store.get<Task>('tasks', taskId);
    if (task?.status !== 'blocked') return;
    requestConfirmation(workspace, {
      task_id: taskId,
      action: 'revise_spec',
      target_status: 'assigned',
      payload: {
        spec_patch: {
          goal: fields.goal,
          assignee_employee_id: fields.assignee_employee_id,
          scope: fields.scope,
          acceptance_criteria: fields.acceptance_criteria,
        },
      },
    });
  });
}

export function revisionFailed(workspace: Workspace, taskId: string, reason: string): void {
  log(`revised spec for ${taskId} failed: ${reason}`);
  workspace.store.transaction(() => closeJob(workspace, taskId, 'revise'));
}
