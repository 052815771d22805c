/** GET /api/tasks/:id/changes and its per-file diff: what a task's branch changed, for review. */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { readBranch, type BranchView } from '../../engine/repository/branch-view.js';
import { fileDiff } from '../../engine/repository/file-changes.js';
import { gitOk } from '../../engine/repository/git.js';
import { invalid, notFound } from '../../errors.js';
import type { Task, TaskBranchSummary } from '../../store/index.js';
import { event, type Workspace } from '../context.js';
import { getOr404 } from '../lookups.js';

export type TaskChanges = { task_id: string } & BranchView;

function taskOf(workspace: Workspace, id: string): Task {
  return getOr404(workspace.store.get<Task>('tasks', id), 'task', id);
}

export function branchSummary(view: BranchView): TaskBranchSummary | undefined {
  if (!view.repository) return undefined;
  return { name: view.repository.branch, state: view.state, ahead: view.ahead, conflicts: view.conflicts.length };
}

function sameSummary(a: TaskBranchSummary | undefined, b: TaskBranchSummary | undefined): boolean {
  return JSON.stringify(a ?? null) === JSON.stringify(b ?? null);
}

/**
 * Keeps the card's summary of the branch in step with what git says: a run's new commits, a merge
 * made outside the app, a base branch that moved into conflict. Filed as an event only when the
 * branch's state changed; new counts alone file none.
 */
export function noteBranchSummary(workspace: Workspace, taskId: string, view: BranchView): void {
  const summary = branchSummary(view);
  workspace.store.transaction(() => {
    const task = workspace.store.get<Task>('tasks', taskId);
    if (!task || sameSummary(task.branch, summary)) return;
    const updated: Task = { ...task, branch: summary };
    const says = `Branch of task ${taskId} is ${summary?.state ?? 'none'}`;
    const filed = task.branch?.state === summary?.state ? null : event('task.branch_updated', 'task', taskId, says);
    workspace.store.change('tasks', updated, filed);
  });
}

export async function refreshBranchSummary(workspace: Workspace, taskId: string): Promise<void> {
  const { view } = await readBranch(workspace.store, taskId);
  noteBranchSummary(workspace, taskId, view);
}

export async function taskChanges(workspace: Workspace, id: string): Promise<TaskChanges> {
  taskOf(workspace, id);
  const { view } = await readBranch(workspace.store, id);
  noteBranchSummary(workspace, id, view);
  return { task_id: id, ...view };
}

export async function taskFileDiff(
  workspace: Workspace,
  id: string,
  rawPath: unknown,
): Promise<{ path: string; diff: string; truncated: boolean }> {
  taskOf(workspace, id);
  if (typeof rawPath !== 'string' || rawPath === '') throw invalid('path is required: the changed file to show.');
  const { view, range } = await readBranch(workspace.store, id);
  const file = view.files.find((changed) => changed.path === rawPath);
  if (!file || !range) throw notFound(`Task ${id} changed no file ${rawPath}.`);
  const { diff, truncated } = await fileDiff(range.top, range.from, range.to, file);
  return { path: file.path, diff, truncated };
}

/** The branch's whole change as a patch file that `git apply` takes; the caller streams and removes it. */
export async function taskPatchFile(workspace: Workspace, id: string): Promise<{ file: string; cleanup: () => void }> {
  taskOf(workspace, id);
  const { range } = await readBranch(workspace.store, id);
  if (!range) throw notFound(`Task ${id} has no branch with changes.`);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-patch-'));
  const file = path.join(folder, 'changes.patch');
  const cleanup = () => fs.rmSync(folder, { recursive: true, force: true });
  try {
    const flags = ['--binary', '--no-ext-diff', '--no-textconv', '--no-color', `--output=${file}`];
    await gitOk(range.top, ['diff', ...flags, range.from, range.to, '--']);
  } catch (error) {
    cleanup();
    throw error;
  }
  return { file, cleanup };
}
