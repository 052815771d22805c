/**
 * Landing a task's branch on the branch it started from, and discarding it. Git does the work; the
 * person's checkout is used only when the base branch is checked out there, and only when clean.
 * A branch is deleted only after its commits are reachable from another ref, compared and swapped
 * by git itself (`update-ref` with the old value), so nothing a concurrent change made is lost.
 */
import { git, gitOk } from './git.js';
import {
  checkouts,
  commitIdentity,
  commitOf,
  isAncestor,
  localChanges,
  pathsBetween,
  previewMerge,
} from './git-read.js';
import { oneAtATime } from './serial.js';

export type MergeStrategy = 'merge' | 'squash';

export type BranchRefusal =
  | { kind: 'gone'; message: string }
  | { kind: 'no_base'; message: string }
  | { kind: 'conflicts'; message: string; conflicts: string[] }
  | { kind: 'dirty'; message: string; folder: string }
  | { kind: 'failed'; message: string };

export type MergeOutcome = { landed: string; head: string } | { refused: BranchRefusal };

export interface MergeRequest {
  top: string;
  taskId: string;
  branch: string;
  baseBranch: string;
  strategy: MergeStrategy;
  message: string;
}

export function mergedRef(taskId: string): string {
  return `refs/nimbrel/merged/${taskId}`;
}

export function discardedRef(taskId: string): string {
  return `refs/nimbrel/discarded/${taskId}`;
}

export function mergeTaskBranch(request: MergeRequest): Promise<MergeOutcome> {
  return oneAtATime(request.top, () => mergeSerially(request));
}

async function mergeSerially(request: MergeRequest): Promise<MergeOutcome> {
  const { top, branch, baseBranch } = request;
  const head = await commitOf(top, `refs/heads/${branch}`);
  if (!head) return { refused: { kind: 'gone', message: `The branch ${branch} is no longer in ${top}.` } };
  const baseHead = baseBranch ? await commitOf(top, `refs/heads/${baseBranch}`) : null;
  if (!baseHead) {
    const named = baseBranch ? `The branch ${baseBranch}` : 'The branch the task started from';
    return { refused: { kind: 'no_base', message: `${named} is not in ${top}; there is nothing to merge into.` } };
  }
  const preview = await previewMerge(top, baseHead, head);
  if (preview.conflicts.length > 0) {
    const message = `Merging ${branch} into ${baseBranch} conflicts in ${preview.conflicts.join(', ')}; nothing was changed.`;
    return { refused: { kind: 'conflicts', message, conflicts: preview.conflicts } };
  }
  const folder = (await checkouts(top)).get(baseBranch);
  const landed = folder
    ? await mergeInCheckout(request, folder, head, baseHead, preview.tree)
    : await mergeWithoutCheckout(request, head, baseHead, preview.tree);
  if (typeof landed !== 'string') return { refused: landed };
  await retireBranch(request, head, landed);
  return { landed, head };
}

/** The merge made in the person's checkout of the base branch, so the files they see follow it. */
async function mergeInCheckout(
  request: MergeRequest,
  folder: string,
  head: string,
  baseHead: string,
  tree: string,
): Promise<string | BranchRefusal> {
  const touched = new Set(await pathsBetween(request.top, baseHead, tree));
  const local = await localChanges(folder);
  // A merge commit would also record whatever is staged, so any staged change refuses it.
  if (local.staged.length > 0 || local.unstaged.some((file) => touched.has(file))) {
    return { kind: 'dirty', folder, message: `commit or stash your changes in ${folder} first` };
  }
  const who = await commitIdentity(folder);
  const merged =
    request.strategy === 'merge'
      ? await git(folder, [...who, 'merge', '--no-ff', '--no-edit', '--no-verify', '-m', request.message, head])
      : await git(folder, ['merge', '--squash', head]);
  if (merged.ok && request.strategy === 'squash') {
    const committed = await git(folder, [...who, 'commit', '--quiet', '--no-verify', '-m', request.message]);
    if (committed.ok) return (await commitOf(folder, 'HEAD')) ?? '';
    await git(folder, ['reset', '--merge']);
    return { kind: 'failed', message: `git could not commit the merge: ${committed.stderr}` };
  }
  if (merged.ok) return (await commitOf(folder, 'HEAD')) ?? '';
  await git(folder, ['merge', '--abort']);
  return { kind: 'failed', message: `git could not merge ${request.branch}: ${merged.stderr}` };
}

/** The base branch checked out nowhere: the commit is made from the merged tree and the ref moved. */
async function mergeWithoutCheckout(
  request: MergeRequest,
  head: string,
  baseHead: string,
  tree: string,
): Promise<string | BranchRefusal> {
  const { top, baseBranch } = request;
  const parents = request.strategy === 'merge' ? ['-p', baseHead, '-p', head] : ['-p', baseHead];
  const who = await commitIdentity(top);
  const commit = (await gitOk(top, [...who, 'commit-tree', tree, ...parents, '-m', request.message])).trim();
  // Moved only from the head the merge was made on: a branch moved meanwhile is left as it is.
  const moved = await git(top, [
    'update-ref',
    '-m',
    `nimbrel: ${request.message.split('\n')[0]}`,
    `refs/heads/${baseBranch}`,
    commit,
    baseHead,
  ]);
  if (!moved.ok) return { kind: 'failed', message: `${baseBranch} moved while merging; try again.` };
  return commit;
}

/**
 * Deletes the task branch once its work is safe: after a merge its head must be an ancestor of the
 * new base; after a squash it is kept under refs/nimbrel/merged/ first.
 */
async function retireBranch(request: MergeRequest, head: string, landed: string): Promise<void> {
  const { top, taskId, branch } = request;
  if (request.strategy === 'squash') {
    await gitOk(top, ['update-ref', mergedRef(taskId), head]);
  } else if (!(await isAncestor(top, head, landed))) {
    return;
  }
  await git(top, ['update-ref', '-d', `refs/heads/${branch}`, head]);
}

/** Deletes a task branch, kept first under refs/nimbrel/discarded/; resolves with the head it had. */
export function discardTaskBranch(top: string, taskId: string, branch: string): Promise<string | BranchRefusal> {
  return oneAtATime(top, async () => {
    const head = await commitOf(top, `refs/heads/${branch}`);
    if (!head) return { kind: 'gone', message: `The branch ${branch} is no longer in ${top}.` } as const;
    await gitOk(top, ['update-ref', discardedRef(taskId), head]);
    if ((await commitOf(top, discardedRef(taskId))) !== head) {
      return { kind: 'failed', message: `The rescue ref for ${branch} could not be written.` } as const;
    }
    await gitOk(top, ['update-ref', '-d', `refs/heads/${branch}`, head]);
    return head;
  });
}
