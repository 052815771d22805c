/** The commits a task's branch already holds on top of the commit it started from. */
import { gitOk } from './git.js';
import type { RepositoryRef } from './worktree.js';

const MAX_COMMITS = 20;

/** "<short hash> <subject>" per commit, newest first; empty when git cannot tell. */
export async function branchCommits(repository: RepositoryRef): Promise<string[]> {
  try {
    const output = await gitOk(repository.path, [
      'log',
      `--max-count=${MAX_COMMITS}`,
      '--format=%h %s',
      '--no-color',
      `${repository.base}..refs/heads/${repository.branch}`,
      '--',
    ]);
    return output.split('\n').filter((line) => line.trim() !== '');
  } catch {
    return [];
  }
}
