/**
 * A task branch as the person reviews it: where it started, what it changed, how it stands against
 * the branch it started from, and whether it was merged or discarded (from the window or outside).
 */
import type { Store } from '../../store/index.js';
import { branchRecords, type BranchRecord } from './branch-records.js';
import { listChangedFiles, type ChangedFile } from './file-changes.js';
import { aheadBehind, checkedOutBranch, commitOf, isAncestor, previewMerge } from './git-read.js';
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
  const head = closed ? review.head : await commitOf(top, `refs/heads/${record.branch}`);
  const repository = {
    path: top,
    branch: record.branch,
    base_branch: review.base_branch,
    base: record.base,
    head,
  };
  if (!head) return { view: { ...NO_BRANCH, repository }, range: null };
  const baseHead = review.base_branch ? await commitOf(top, `refs/heads/${review.base_branch}`) : null;
  const [listing, counts, preview, landed] = await Promise.all([
    listChangedFiles(top, record.base, head),
    baseHead ? aheadBehind(top, baseHead, head) : { ahead: 0, behind: 0 },
    baseHead && !closed ? previewMerge(top, baseHead, head) : { conflicts: [] as string[] },
    baseHead && !closed && head !== record.base ? isAncestor(top, head, baseHead) : false,
  ]);
  // A branch whose work is already in its base was merged, here or outside the app.
  const state: BranchState = closed ? review.state : landed ? 'merged' : 'open';
  const view: BranchView = {
    repository,
    state,
    ...counts,
    conflicts: state === 'open' ? preview.conflicts : [],
    files: listing.files,
    truncated: listing.truncated,
  };
  return { view, range: { top, from: record.base, to: head } };
}
