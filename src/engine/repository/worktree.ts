/**
 * A task's own checkout of the product's repository: branch `nimbrel/<task id>`, made from the
 * repository's HEAD at the first attempt and continued by every later one, checked out in a
 * worktree under the HQ's `work/<task id>/`. The person's checkout (its HEAD, branch, index and
 * files) is never touched: everything happens in the task's worktree and on its branch.
 */
import fs from 'node:fs';
import path from 'node:path';
import type { Store } from '../../store/index.js';
import { branchRecords, type BranchRecord } from './branch-records.js';
import { git } from './git.js';
import { keepWorkNow, type KeptWork, type WorkToKeep } from './keep-work.js';
import { interruptedMarks, isRealFolder, worktreeAdmin, worktreeFault } from './worktree-admin.js';
import { logError } from '../../server/log.js';
import { oneAtATime } from './serial.js';

/** What the request's `repository` says. */
export interface RepositoryRef {
  path: string;
  branch: string;
  base: string;
}

export interface Worktree {
  folder: string;
  repository: RepositoryRef;
}

const WORKTREE_ADD_TIMEOUT_MS = 10 * 60_000;

export function taskBranch(taskId: string): string {
  return `nimbrel/${taskId}`;
}

export function worktreeFolder(hq: string, taskId: string): string {
  return path.join(path.resolve(hq), 'work', taskId, 'worktree');
}

/**
 * Removes a task's worktree folder and git's note of it, and nothing else: the repository is never
 * pruned as a whole, since another worktree of the person's whose folder is away for a moment (an
 * unplugged drive) would lose its note and its staged changes. Forced twice, so that a worktree
 * git left locked while making it goes too. The folder goes even when git cannot help.
 */
async function dropWorktree(top: string, folder: string): Promise<void> {
  try {
    if (fs.existsSync(top)) await git(top, ['worktree', 'remove', '--force', '--force', folder]);
  } catch {
    // Only tidiness is lost.
  }
  fs.rmSync(folder, { recursive: true, force: true });
}

/**
 * The worktree of a task's attempt, ready to work in; or, as a text, why the task cannot run.
 * A branch of that name that this HQ did not make is never used or overwritten.
 */
export async function prepareWorktree(
  store: Store,
  hq: string,
  taskId: string,
  top: string,
  head: string,
): Promise<Worktree | string> {
  return oneAtATime(top, async () => {
    const branch = taskBranch(taskId);
    const folder = worktreeFolder(hq, taskId);
    const record = branchRecords.get(store, taskId);
    const ours = record !== undefined && record.repository === top;
    // A worktree left half made (a stop during `worktree add`), or moved off its branch, is made again.
    if (ours && (await worktreeFault(top, folder, branch)) === null) {
      return { folder, repository: { path: top, branch, base: record.base } };
    }
    if (ours) await keepLeftovers(top, folder, branch, taskId);
    if (record && record.worktree !== '') await dropWorktree(record.repository, record.worktree);
    if (!record || record.worktree !== folder) await dropWorktree(top, folder);
    fs.mkdirSync(path.dirname(folder), { recursive: true, mode: 0o700 });
    if (ours) {
      const added = await checkOutOurBranch(top, folder, branch, record.base, head);
      if (typeof added === 'string') return added;
      branchRecords.put(store, { ...record, base: added.base, worktree: folder });
      return { folder, repository: { path: top, branch, base: added.base } };
    }
    // On record before git makes the branch, so that a service stopped meanwhile finds it its own;
    // taken back when git does not make it (above all when a branch of that name was there already).
    branchRecords.put(store, { task_id: taskId, repository: top, branch, base: head, worktree: folder });
    const made = await makeBranch(top, folder, branch, head);
    if (typeof made === 'string') {
      if (record) branchRecords.put(store, { ...record, worktree: '' });
      else branchRecords.remove(store, taskId);
      return made;
    }
    return { folder, repository: { path: top, branch, base: head } };
  });
}

/**
 * Keeps what a worktree about to be made again still holds (a run whose settlement was lost left
 * it there): on its branch, or under a rescue ref. A worktree git was still making holds only a
 * partial checkout, which is nobody's work, and is left to go.
 */
async function keepLeftovers(top: string, folder: string, branch: string, taskId: string): Promise<void> {
  if (!isRealFolder(folder)) return;
  const admin = await worktreeAdmin(top, folder);
  if (!admin || interruptedMarks(admin).includes('locked')) return;
  const message = `${taskId}: work left in the worktree\n\nMade by Nimbrel for task ${taskId}.\n`;
  const kept = await keepWorkNow({ top, folder, branch, taskId, label: 'left', message });
  if (kept.kind === 'lost')
    logError(`task ${taskId}: the worktree made again held work that could not be kept`, kept.reason);
}

/** A new branch from `head`, checked out in `folder`; resolves with its base, or why it cannot be. */
async function makeBranch(
  top: string,
  folder: string,
  branch: string,
  head: string,
): Promise<string | { base: string }> {
  // Without -B: git itself refuses to touch a branch of that name that is already there.
  const added = await git(top, ['worktree', 'add', '-b', branch, folder, head], { timeoutMs: WORKTREE_ADD_TIMEOUT_MS });
  if (added.ok) return { base: head };
  if (/already exists/.test(added.stderr)) {
    return `The repository ${top} already has a branch ${branch} that this workspace did not make; rename or delete that branch, then assign the task again.`;
  }
  return `git could not check out ${branch} of ${top}: ${added.stderr}`;
}

/** This HQ's branch checked out again; made anew from `head` when someone deleted it. */
async function checkOutOurBranch(
  top: string,
  folder: string,
  branch: string,
  base: string,
  head: string,
): Promise<string | { base: string }> {
  const added = await git(top, ['worktree', 'add', folder, branch], { timeoutMs: WORKTREE_ADD_TIMEOUT_MS });
  if (added.ok) return { base };
  if (/invalid reference/.test(added.stderr)) return makeBranch(top, folder, branch, head);
  return `git could not check out ${branch} of ${top}: ${added.stderr}`;
}

/** Keeps the work of a worktree (see keepWorkNow), one git change at a time in its repository. */
export function keepWork(work: WorkToKeep): Promise<KeptWork> {
  return oneAtATime(work.top, () => keepWorkNow(work));
}

/**
 * Removes a task's worktree while `stillDue()` holds, checked inside the repository's queue right
 * before: a task run again meanwhile keeps its folder. The branch stays for the person to take.
 * Work no run kept (its run was cut off by a stop of the service) is kept first, so nothing is
 * lost with the folder.
 */
export async function removeWorktree(store: Store, record: BranchRecord, stillDue: () => boolean): Promise<void> {
  await oneAtATime(record.repository, async () => {
    if (!stillDue()) return;
    const message = `${record.task_id}: work left in the worktree\n\nMade by Nimbrel for task ${record.task_id}.\n`;
    const work = { top: record.repository, folder: record.worktree, branch: record.branch, taskId: record.task_id };
    const kept = await keepWorkNow({ ...work, label: 'left', message });
    if (kept.kind === 'lost' && isRealFolder(record.worktree) && fs.existsSync(record.repository)) {
      // The folder stays, with its work, for the next sweep or for the person.
      throw new Error(kept.reason);
    }
    await dropWorktree(record.repository, record.worktree);
    branchRecords.worktreeRemoved(store, record.task_id);
  });
}
