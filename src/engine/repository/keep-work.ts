/**
 * Keeps what an agent made in its task's worktree. On the task's branch it becomes a commit there;
 * a worktree the agent moved to another branch, or to a detached HEAD, gets no commit on any
 * branch: its work is kept under a rescue ref instead, so no branch of the person ever moves and
 * no commit is left unreachable.
 */
import fs from 'node:fs';
import path from 'node:path';
import { git, gitOk } from './git.js';
import { headRef, isRealFolder, pinned, worktreeAdmin } from './worktree-admin.js';

/** A file over this size stays out of the commit and is listed in the report. */
export const MAX_COMMITTED_FILE_BYTES = 50 * 1024 * 1024;

export interface WorkToKeep {
  /** The repository's top level. */
  top: string;
  folder: string;
  branch: string;
  taskId: string;
  /** Names the rescue ref: the attempt number, or a word for work left after the runs. */
  label: string;
  message: string;
}

export type KeptWork =
  /** On the branch; `committed` false when nothing had changed. */
  | { kind: 'committed'; committed: boolean; leftOut: string[] }
  /** Not on the branch: kept under `ref` (null when there was nothing to keep). */
  | { kind: 'rescued'; ref: string | null; head: string; leftOut: string[] }
  /** Nothing could be kept; `reason` says why. */
  | { kind: 'lost'; reason: string };

const FALLBACK_IDENTITY = ['-c', 'user.name=Nimbrel', '-c', 'user.email=nimbrel@localhost'];

/** The repository's own identity when it has one, else the fixed Nimbrel identity. */
async function identity(top: string): Promise<string[]> {
  const name = await git(top, ['config', 'user.name']);
  const email = await git(top, ['config', 'user.email']);
  return name.ok && email.ok && name.stdout.trim() && email.stdout.trim() ? [] : FALLBACK_IDENTITY;
}

/** Changed and new files (ignored ones aside) too large to commit. */
async function oversizedFiles(worktree: string[], folder: string): Promise<string[]> {
  const listed = await gitOk(folder, [...worktree, 'ls-files', '-z', '--others', '--modified', '--exclude-standard']);
  const large = new Set<string>();
  for (const name of listed.split('\0')) {
    if (!name) continue;
    try {
      const stat = fs.lstatSync(path.join(folder, name));
      if (stat.isFile() && stat.size > MAX_COMMITTED_FILE_BYTES) large.add(name);
    } catch {
      // Deleted: nothing to weigh.
    }
  }
  return [...large].sort();
}

/** Stages everything but ignored and oversized files; resolves with the ones left out. */
async function stageWork(worktree: string[], folder: string): Promise<string[]> {
  const leftOut = await oversizedFiles(worktree, folder);
  const excluded = leftOut.map((name) => `:(exclude,literal)${name}`);
  await gitOk(folder, [...worktree, 'add', '--all', '--', '.', ...excluded]);
  return leftOut;
}

/** `refs/nimbrel/rescue/<task>/<label>`, or with `.2`, `.3`… when that one already holds earlier work. */
async function freeRescueRef(top: string, taskId: string, label: string): Promise<string> {
  const base = `refs/nimbrel/rescue/${taskId}/${label}`;
  for (let n = 1; ; n += 1) {
    const ref = n === 1 ? base : `${base}.${n}`;
    if (!(await git(top, ['show-ref', '--verify', '--quiet', ref])).ok) return ref;
  }
}

/** A commit of the worktree's files on top of whatever its HEAD is, kept under a rescue ref. */
async function rescue(work: WorkToKeep, worktree: string[], ref: string | null): Promise<KeptWork> {
  const head = ref ?? 'a detached HEAD';
  const leftOut = await stageWork(worktree, work.folder);
  const tree = (await gitOk(work.folder, [...worktree, 'write-tree'])).trim();
  const parent = await git(work.folder, [...worktree, 'rev-parse', '--verify', '--quiet', 'HEAD^{commit}']);
  const parents = parent.ok ? ['-p', parent.stdout.trim()] : [];
  let commit: string;
  if (parent.ok && (await gitOk(work.top, ['rev-parse', `${parent.stdout.trim()}^{tree}`])).trim() === tree) {
    // No change beyond HEAD: a branch keeps it already; a detached HEAD's commits need the ref.
    if (ref === null) commit = parent.stdout.trim();
    else return { kind: 'rescued', ref: null, head, leftOut };
  } else {
    const who = await identity(work.top);
    commit = (
      await gitOk(work.folder, [...worktree, ...who, 'commit-tree', tree, ...parents, '-m', work.message])
    ).trim();
  }
  const rescueRef = await freeRescueRef(work.top, work.taskId, work.label);
  // Created only where no ref is: an earlier rescue is never overwritten.
  await gitOk(work.top, ['update-ref', rescueRef, commit, '']);
  return { kind: 'rescued', ref: rescueRef, head, leftOut };
}

/**
 * Keeps the worktree's work. Call it once the run's processes are gone: a leftover index lock is
 * then stale, and is removed first so that it cannot block this commit and every later one.
 */
export async function keepWorkNow(work: WorkToKeep): Promise<KeptWork> {
  const { folder, branch } = work;
  if (!isRealFolder(folder)) {
    return {
      kind: 'lost',
      reason: `The worktree ${folder} was gone when the run ended, so nothing could be committed.`,
    };
  }
  try {
    const admin = await worktreeAdmin(work.top, folder);
    if (!admin) {
      return { kind: 'lost', reason: `git no longer knows the worktree ${folder}, so nothing could be committed.` };
    }
    fs.rmSync(path.join(admin, 'index.lock'), { force: true });
    const worktree = pinned(admin, folder);
    const head = await headRef(admin, folder);
    if (head !== `refs/heads/${branch}`) return await rescue(work, worktree, head);
    const leftOut = await stageWork(worktree, folder);
    const staged = await git(folder, [...worktree, 'diff', '--cached', '--quiet']);
    if (staged.ok) return { kind: 'committed', committed: false, leftOut };
    const who = await identity(work.top);
    await gitOk(folder, [...worktree, ...who, 'commit', '--quiet', '--no-verify', '-m', work.message]);
    return { kind: 'committed', committed: true, leftOut };
  } catch (error) {
    return { kind: 'lost', reason: `The work could not be committed: ${(error as Error).message}` };
  }
}

/** What the task's reason and report say about kept work that did not land on the branch; null when it did. */
export function keptWorkProblem(kept: KeptWork, branch: string): string | null {
  switch (kept.kind) {
    case 'committed':
      return null;
    case 'rescued': {
      const left = `The agent left its worktree on ${kept.head} instead of ${branch}, so nothing was committed on any branch`;
      return kept.ref ? `${left}; its work is kept under ${kept.ref}.` : `${left}; it had changed no file.`;
    }
    case 'lost':
      return kept.reason;
  }
}
