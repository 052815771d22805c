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
import { git, gitOk } from './git.js';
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

/** A folder already checked out on the branch, as a worktree of its own (not a folder inside another). */
async function checkedOutOn(folder: string, branch: string): Promise<boolean> {
  if (!fs.existsSync(path.join(folder, '.git'))) return false;
  const head = await git(folder, ['symbolic-ref', '--quiet', 'HEAD']);
  return head.ok && head.stdout.trim() === `refs/heads/${branch}`;
}

/**
 * Removes a worktree folder and git's note of it. The folder goes even when git cannot help (the
 * repository is gone, git is missing): what git still notes of it, it prunes itself later.
 */
async function dropWorktree(top: string, folder: string): Promise<void> {
  const quietly = async (args: string[]) => {
    try {
      if (fs.existsSync(top)) await git(top, args);
    } catch {
      // Only tidiness is lost.
    }
  };
  await quietly(['worktree', 'remove', '--force', folder]);
  fs.rmSync(folder, { recursive: true, force: true });
  await quietly(['worktree', 'prune']);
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
    if (ours && (await checkedOutOn(folder, branch))) {
      return { folder, repository: { path: top, branch, base: record.base } };
    }
    if (record && record.worktree !== '') await dropWorktree(record.repository, record.worktree);
    else fs.rmSync(folder, { recursive: true, force: true });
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

const FALLBACK_IDENTITY = ['-c', 'user.name=Nimbrel', '-c', 'user.email=nimbrel@localhost'];

/** The repository's own identity when it has one, else the fixed Nimbrel identity. */
async function identity(folder: string): Promise<string[]> {
  const name = await git(folder, ['config', 'user.name']);
  const email = await git(folder, ['config', 'user.email']);
  return name.ok && email.ok && name.stdout.trim() && email.stdout.trim() ? [] : FALLBACK_IDENTITY;
}

/**
 * Commits what the agent changed in the worktree (tracked and untracked files; ignored ones stay
 * out) on the task's branch. Resolves with whether there was anything to commit.
 */
export async function commitWork(folder: string, top: string, message: string): Promise<boolean> {
  return oneAtATime(top, async () => {
    await gitOk(folder, ['add', '--all']);
    const staged = await git(folder, ['diff', '--cached', '--quiet']);
    if (staged.ok) return false;
    const who = await identity(folder);
    await gitOk(folder, [...who, 'commit', '--quiet', '--no-verify', '-m', message]);
    return true;
  });
}

/**
 * Removes a task's worktree; the branch stays for the person to take. Work no run committed (its
 * run was cut off by a stop of the service) is committed first, so nothing is lost with the folder.
 */
export async function removeWorktree(store: Store, record: BranchRecord): Promise<void> {
  if (await checkedOutOn(record.worktree, record.branch)) {
    const message = `${record.task_id}: work left in the worktree\n\nMade by Nimbrel for task ${record.task_id}.\n`;
    await commitWork(record.worktree, record.repository, message);
  }
  await oneAtATime(record.repository, () => dropWorktree(record.repository, record.worktree));
  branchRecords.worktreeRemoved(store, record.task_id);
}
