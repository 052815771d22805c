/**
 * What the person did with a task's branch, beside the branch records: the branch that was checked
 * out when the task branch was made (where a merge lands), and whether the branch was merged or
 * discarded from the window. Once merged or discarded the branch is gone, so its last head is kept
 * to show what it changed.
 */
import type { Statement } from 'better-sqlite3';
import type { Store } from '../../store/index.js';
import { statementsFor } from '../../store/prepared.js';

const SCHEMA = `
CREATE TABLE IF NOT EXISTS engine_branch_reviews (
  task_id TEXT PRIMARY KEY,
  base_branch TEXT NOT NULL,
  state TEXT NOT NULL,
  head TEXT NOT NULL,
  landed TEXT NOT NULL
) WITHOUT ROWID;
`;

export type ReviewState = 'open' | 'merged' | 'discarded';

export interface ReviewRecord {
  task_id: string;
  /** Short branch name, such as "main"; empty when the checkout was on no branch. */
  base_branch: string;
  state: ReviewState;
  /** The branch's head when it was merged or discarded; empty while open. */
  head: string;
  /** The commit the merge made on the base branch; empty unless merged from the window. */
  landed: string;
}

interface Statements {
  put: Statement;
  get: Statement;
}

const statements = statementsFor(SCHEMA, (db): Statements => ({
  put: db.prepare(
    'INSERT OR REPLACE INTO engine_branch_reviews (task_id, base_branch, state, head, landed) VALUES (?, ?, ?, ?, ?)',
  ),
  get: db.prepare('SELECT * FROM engine_branch_reviews WHERE task_id = ?'),
}));

export const reviewRecords = {
  put(store: Store, record: ReviewRecord): void {
    statements(store).put.run(record.task_id, record.base_branch, record.state, record.head, record.landed);
  },
  get(store: Store, taskId: string): ReviewRecord | undefined {
    return statements(store).get.get(taskId) as ReviewRecord | undefined;
  },
};

/**
 * Notes the branch a task branch was made from, when the branch is new: the first time, or again
 * after the person merged or discarded the last one and asked for changes.
 */
export async function openReview(
  store: Store,
  taskId: string,
  top: string,
  branchOf: (folder: string) => Promise<string>,
): Promise<void> {
  const found = reviewRecords.get(store, taskId);
  if (found?.state === 'open') return;
  const baseBranch = await branchOf(top);
  reviewRecords.put(store, { task_id: taskId, base_branch: baseBranch, state: 'open', head: '', landed: '' });
}
