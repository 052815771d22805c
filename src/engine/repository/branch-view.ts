/**
 * A task branch as the person reviews it: where it started, what it changed, how it stands against
 * the branch it started from, and whether it was merged or discarded (from the window or outside).
 */
import type { Store } from '../../store/index.js';
import { branchRecords, type BranchRecord } from './branch-records.js';
import { listChangedFiles, type ChangedFile } from './file-changes.js';
import { aheadBehind, branchHeads, checkedOutBranch, previewMerge } from './git-read.js';
import { reviewRecords, type ReviewRecord } from './review-records.js';

export type BranchState = 'none' | 'open' | 'merged' | 'discarded';

export interface BranchView {
  repository: { path: string; branch: string; base_branch: string; base: string; head: string | null } | null;
  state: BranchState;
  ahead: number;
  behind: number;
  conflicts: string[];
  files: ChangedFile[];
  truncated: boolean;
}

/** A view and the range its files were listed over, for the diffs of single files. */
export interface BranchReading {
  view: BranchView;
  range: { top: string; from: string; to: string } | null;
}

const NO_BRANCH: BranchView = {
  repository: null,
  state: 'none',
  ahead: 0,
  behind: 0,
  conflicts: [],
  files: [],
  truncated: false,
};

/** The review record of a branch, made for branches older than review: their checkout's branch stands in. */
async function reviewOf(store: Store, record: BranchRecord): Promise<ReviewRecord> {
  const found = reviewRecords.get(store, record.task_id);
  if (found) return found;
  const baseBranch = await checkedOutBranch(record.repository);
  return { task_id: record.task_id, base_branch: baseBranch, state: 'open', head: '', landed: '' };
}

export async function readBranch(store: Store, taskId: string): Promise<BranchReading> {
  const record = branchRecords.get(store, taskId);
  if (!record) return { view: NO_BRANCH, range: null };
  const review = await reviewOf(store, record);
  const top = record.repository;
  const closed = review.state !== 'open';
  // The refs are read by name beside their commits, all at once: the listing is most of the time.
  const tip = closed ? review.head : `refs/heads/${record.branch}`;
  const baseRef = review.base_branch ? `refs/heads/${review.base_branch}` : null;
  const [heads, listing, counts] = await Promise.all([
    branchHeads(top, closed ? [review.base_branch] : [record.branch, review.base_branch]),
    listChangedFiles(top, record.base, tip).catch(() => null),
    baseRef ? aheadBehind(top, baseRef, tip) : { ahead: 0, behind: 0 },
  ]);
  const head = closed ? review.head : (heads.get(record.branch) ?? null);
  const repository = {
    path: top,
    branch: record.branch,
    base_branch: review.base_branch,
    base: record.base,
    head,
  };
  if (!head) return { view: { ...NO_BRANCH, repository }, range: null };
  if (!listing) throw new Error(`git could not list what ${record.branch} changed in ${top}`);
  const baseHead = heads.get(review.base_branch) ?? null;
  // A branch with work of its own whose commits are all in its base was merged, here or outside.
  const landed = baseHead !== null && head !== record.base && counts.ahead === 0;
  const state: BranchState = closed ? review.state : landed ? 'merged' : 'open';
  // Only a base that moved on since the branch left it can conflict with it.
  const conflicts =
    state === 'open' && baseHead && counts.behind > 0 ? (await previewMerge(top, baseHead, head)).conflicts : [];
  const view: BranchView = {
    repository,
    state,
    ...counts,
    conflicts,
    files: listing.files,
    truncated: listing.truncated,
  };
  return { view, range: { top, from: record.base, to: head } };
}
