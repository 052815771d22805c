/**
 * The review actions on a task's branch: merge it into the branch it started from, or discard it.
 * They leave the task in its status; what changes is the branch, and the card's summary of it.
 */
import { readBranch } from '../../engine/repository/branch-view.js';
import { branchRecords } from '../../engine/repository/branch-records.js';
import {
  discardTaskBranch,
  mergeTaskBranch,
  type BranchRefusal,
  type MergeStrategy,
} from '../../engine/repository/merge.js';
import { reviewRecords } from '../../engine/repository/review-records.js';
import { removeWorktree } from '../../engine/repository/worktree.js';
import { createError, refused, type ApiError } from '../../errors.js';
import type { Task } from '../../store/index.js';
import { event, nowIso, type Workspace } from '../context.js';
import { getOr404 } from '../lookups.js';
import { objectBody, oneOf } from '../validate.js';
import { assertVersion } from '../versions.js';

export const BRANCH_ACTIONS = ['merge', 'discard'] as const;
export type BranchAction = (typeof BRANCH_ACTIONS)[number];

export function isBranchAction(action: unknown): action is BranchAction {
  return typeof action === 'string' && (BRANCH_ACTIONS as readonly string[]).includes(action);
}

function refusalError(refusal: BranchRefusal): ApiError {
  if (refusal.kind === 'conflicts') return createError('ERR_MERGE_CONFLICT', refusal.message);
  if (refusal.kind === 'dirty') return createError('ERR_CHECKOUT_DIRTY', refusal.message);
  return refused(refusal.message);
}

/** The task's open branch, ready to act on: its worktree (and any work left there) folded in first. */
async function openBranch(workspace: Workspace, task: Task, action: BranchAction) {
  if (task.status === 'running') {
    throw refused(`Cannot ${action} the branch of task ${task.id} while it runs; wait until the run ends.`);
  }
  const record = branchRecords.get(workspace.store, task.id);
  const { view } = await readBranch(workspace.store, task.id);
  if (!record || !view.repository || view.state !== 'open') {
    throw refused(`Cannot ${action} the branch of task ${task.id}: its branch is ${view.state}, not open.`);
  }
  // Its worktree goes first (the sweep may be removing it at the same time: either one will do).
  if (record.worktree !== '') {
    const stillIdle = () => workspace.store.get<Task>('tasks', task.id)?.status !== 'running';
    await removeWorktree(workspace.store, record, stillIdle).catch(() => undefined);
  }
  return { record, view };
}

function saveBranchOutcome(
  workspace: Workspace,
  taskId: string,
  type: string,
  summary: string,
  state: 'merged' | 'discarded',
): Task {
  return workspace.store.transaction(() => {
    const task = getOr404(workspace.store.get<Task>('tasks', taskId), 'task', taskId);
    const branch = task.branch ? { ...task.branch, state, conflicts: 0 } : undefined;
    const updated: Task = { ...task, branch, updated_at: nowIso() };
    workspace.store.change('tasks', updated, event(type, 'task', taskId, summary));
    return updated;
  });
}

async function mergeTask(workspace: Workspace, task: Task, payload: Record<string, unknown>): Promise<Task> {
  const strategy: MergeStrategy =
    payload.strategy === undefined
      ? 'merge'
      : oneOf(payload.strategy, 'payload.strategy', ['merge', 'squash'] as const);
  const { record, view } = await openBranch(workspace, task, 'merge');
  const baseBranch = view.repository?.base_branch ?? '';
  const message =
    strategy === 'merge'
      ? `Merge ${record.branch}: ${task.title}\n\nMade by Nimbrel for task ${task.id}.\n`
      : `${task.title}\n\nSquashed from ${record.branch} by Nimbrel for task ${task.id}.\n`;
  const outcome = await mergeTaskBranch({
    top: record.repository,
    taskId: task.id,
    branch: record.branch,
    baseBranch,
    strategy,
    message,
  });
  if ('refused' in outcome) throw refusalError(outcome.refused);
  reviewRecords.put(workspace.store, {
    task_id: task.id,
    base_branch: baseBranch,
    state: 'merged',
    head: outcome.head,
    landed: outcome.landed,
  });
  const says = `Task ${task.id} merged into ${baseBranch} as ${outcome.landed}`;
  return saveBranchOutcome(workspace, task.id, 'task.merged', says, 'merged');
}

async function discardTask(workspace: Workspace, task: Task): Promise<Task> {
  const { record, view } = await openBranch(workspace, task, 'discard');
  const head = await discardTaskBranch(record.repository, task.id, record.branch);
  if (typeof head !== 'string') throw refusalError(head);
  reviewRecords.put(workspace.store, {
    task_id: task.id,
    base_branch: view.repository?.base_branch ?? '',
    state: 'discarded',
    head,
    landed: '',
  });
  const says = `Branch of task ${task.id} discarded; kept as refs/nimbrel/discarded/${task.id}`;
  return saveBranchOutcome(workspace, task.id, 'task.discarded', says, 'discarded');
}

export async function runBranchAction(
  workspace: Workspace,
  id: string,
  action: BranchAction,
  rawPayload: unknown,
  expected?: number,
): Promise<Task> {
  const payload = objectBody(rawPayload, 'payload');
  assertVersion(workspace.store, 'tasks', expected);
  const task = getOr404(workspace.store.get<Task>('tasks', id), 'task', id);
  return action === 'merge' ? mergeTask(workspace, task, payload) : discardTask(workspace, task);
}
