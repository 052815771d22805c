/**
 * The task branches this HQ made, kept beside the engine's other bookkeeping: a branch of the same
 * name that is not on record belongs to someone else and is never touched. `worktree` is the
 * folder checked out for the task while it still has work to do; empty once it is removed.
 */
import type { Statement } from 'better-sqlite3';
import type { Store } from '../../store/index.js';
import { statementsFor } from '../../store/prepared.js';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS engine_branches (
  task_id TEXT PRIMARY KEY,
  repository TEXT NOT NULL,
  branch TEXT NOT NULL,
  base TEXT NOT NULL,
  worktree TEXT NOT NULL
) WITHOUT ROWID;
`;

export interface BranchRecord {
  task_id: string;
  /** The repository's top level, real path. */
  repository: string;
  branch: string;
  /** The commit the branch started from. */
  base: string;
  worktree: string;
}

interface Statements {
  put: Statement;
  get: Statement;
  withWorktree: Statement;
  clearWorktree: Statement;
  remove: Statement;
}

const statements = statementsFor(SCHEMA, (db): Statements => ({
  put: db.prepare(
    'INSERT OR REPLACE INTO engine_branches (task_id, repository, branch, base, worktree) VALUES (?, ?, ?, ?, ?)',
  ),
  get: db.prepare('SELECT * FROM engine_branches WHERE task_id = ?'),
  withWorktree: db.prepare("SELECT * FROM engine_branches WHERE worktree != ''"),
  clearWorktree: db.prepare("UPDATE engine_branches SET worktree = '' WHERE task_id = ?"),
  remove: db.prepare('DELETE FROM engine_branches WHERE task_id = ?'),
}));

export const branchRecords = {
  put(store: Store, record: BranchRecord): void {
    statements(store).put.run(record.task_id, record.repository, record.branch, record.base, record.worktree);
  },
  get(store: Store, taskId: string): BranchRecord | undefined {
    return statements(store).get.get(taskId) as BranchRecord | undefined;
  },
  withWorktree(store: Store): BranchRecord[] {
    return statements(store).withWorktree.all() as BranchRecord[];
  },
  worktreeRemoved(store: Store, taskId: string): void {
    statements(store).clearWorktree.run(taskId);
  },
  remove(store: Store, taskId: string): void {
    statements(store).remove.run(taskId);
  },
};
