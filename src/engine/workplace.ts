/**
 * Where an attempt works: a worktree of the product's git repository on the task's branch, or the
 * attempt's fresh folder (when the product has no folder, or one outside any repository).
 */
import path from 'node:path';
import type { Store } from '../store/index.js';
import { GitUnavailable } from './repository/git.js';
import { checkedOutBranch } from './repository/git-read.js';
import { locateProduct } from './repository/locate.js';
import { openReview } from './repository/review-records.js';
import { prepareWorktree, type RepositoryRef } from './repository/worktree.js';

export interface Workplace {
  workdir: string;
  repository: RepositoryRef | null;
  /** The product's folder, for the prompt: inside the worktree, or the folder to read. */
  productFolder: string | null;
}

export type WorkplaceChoice = Workplace | { blocked: string };

export async function prepareWorkplace(
  store: Store,
  hq: string,
  taskId: string,
  assetUri: string | undefined,
  freshFolder: string,
): Promise<WorkplaceChoice> {
  try {
    const place = await locateProduct(assetUri);
    switch (place.kind) {
      case 'none':
        return { workdir: freshFolder, repository: null, productFolder: null };
      case 'folder':
        return { workdir: freshFolder, repository: null, productFolder: place.folder };
      case 'blocked':
        return { blocked: place.reason };
    }
    const worktree = await prepareWorktree(store, hq, taskId, place.top, place.head);
    if (typeof worktree === 'string') return { blocked: worktree };
    await openReview(store, taskId, place.top, checkedOutBranch);
    // A product that is a subfolder of its repository is the same subfolder of the worktree.
    const productFolder = path.join(worktree.folder, path.relative(place.top, place.folder));
    return { workdir: worktree.folder, repository: worktree.repository, productFolder };
  } catch (error) {
    if (error instanceof GitUnavailable) return { blocked: error.message };
    throw error;
  }
}
