import type { Statement } from 'better-sqlite3';
import type { Store } from '../store/index.js';
import { statementsFor } from '../store/prepared.js';

/**
 * The engine's own bookkeeping, kept beside the workspace records in the same database but outside
 * the versioned collections: a heartbeat written here never raises the tasks' version, so the UI's
 * poll sees no change and an edit made meanwhile never fails as stale.
 *
 * - `engine_runs`: one row per process the engine has started and not yet settled.
 * - `engine_jobs`: requests waiting for the CEO agent (a spec for an idea, a revision of a blocked task).
 */
const SCHEMA = `
CREATE TABLE IF NOT EXISTS engine_runs (
  task_id TEXT PRIMARY KEY,
  purpose TEXT NOT NULL,
  attempt INTEGER NOT NULL,
  pid INTEGER,
  pid_start TEXT,
  started_at INTEGER NOT NULL,
  heartbeat_at INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS engine_jobs (
  task_id TEXT NOT NULL,
  purpose TEXT NOT NULL,
  requested_at INTEGER NOT NULL,
  PRIMARY KEY (task_id, purpose)
) WITHOUT ROWID;
`;

export interface RunRecord {
  task_id: string;
  purpose: string;
  attempt: number;
  pid: number | null;
  pid_start: string | null;
  started_at: number;
  heartbeat_at: number;
}

/** What the CEO agent is asked about a task: an idea's spec or a blocked task's revision. */
export type TaskJobPurpose = 'spec' | 'revise';
/** ... or about a schedule: its run template. */
export type JobPurpose = TaskJobPurpose | 'schedule_spec';

export interface ProcessIdentity {
  pid: number | undefined;
  pidStart: string | null;
}

export interface JobRecord {
  task_id: string;
  purpose: JobPurpose;
  requested_at: number;
}

interface Statements {
  insertRun: Statement;
  heartbeat: Statement;
  identify: Statement;
  deleteRun: Statement;
  getRun: Statement;
  allRuns: Statement;
  insertJob: Statement;
  hasJob: Statement;
  deleteJob: Statement;
  allJobs: Statement;
}

const statements = statementsFor(SCHEMA, (db): Statements => ({
  insertRun: db.prepare(
    'INSERT OR REPLACE INTO engine_runs (task_id, purpose, attempt, pid, pid_start, started_at, heartbeat_at) VALUES (?, ?, ?, ?, ?, ?, ?)',
  ),
  heartbeat: db.prepare('UPDATE engine_runs SET heartbeat_at = ? WHERE task_id = ?'),
  identify: db.prepare('UPDATE engine_runs SET pid = ?, pid_start = ? WHERE task_id = ? AND attempt = ?'),
  deleteRun: db.prepare('DELETE FROM engine_runs WHERE task_id = ?'),
  getRun: db.prepare('SELECT * FROM engine_runs WHERE task_id = ?'),
  allRuns: db.prepare('SELECT * FROM engine_runs'),
  insertJob: db.prepare('INSERT OR IGNORE INTO engine_jobs (task_id, purpose, requested_at) VALUES (?, ?, ?)'),
  hasJob: db.prepare('SELECT 1 FROM engine_jobs WHERE task_id = ? AND purpose = ?').pluck(),
  deleteJob: db.prepare('DELETE FROM engine_jobs WHERE task_id = ? AND purpose = ?'),
  allJobs: db.prepare('SELECT * FROM engine_jobs ORDER BY requested_at, task_id'),
}));

export const runRecords = {
  /** Records a started process; `pidStart` tells it apart from a later process with its number. */
  start(store: Store, taskId: string, purpose: string, attempt: number, process: ProcessIdentity, now: number): void {
    statements(store).insertRun.run(taskId, purpose, attempt, process.pid ?? null, process.pidStart, now, now);
  },
  /** Records the process of a run started before its id was known (a run that has ended is left alone). */
  identify(store: Store, taskId: string, attempt: number, process: ProcessIdentity): void {
    statements(store).identify.run(process.pid ?? null, process.pidStart, taskId, attempt);
  },
  heartbeat(store: Store, taskId: string, now: number): void {
    statements(store).heartbeat.run(now, taskId);
  },
  end(store: Store, taskId: string): void {
    statements(store).deleteRun.run(taskId);
  },
  get(store: Store, taskId: string): RunRecord | undefined {
    return statements(store).getRun.get(taskId) as RunRecord | undefined;
  },
  all(store: Store): RunRecord[] {
    return statements(store).allRuns.all() as RunRecord[];
  },
};

export const jobRecords = {
  add(store: Store, taskId: string, purpose: JobPurpose, now: number): void {
    statements(store).insertJob.run(taskId, purpose, now);
  },
  has(store: Store, taskId: string, purpose: JobPurpose): boolean {
    return statements(store).hasJob.get(taskId, purpose) === 1;
  },
  remove(store: Store, taskId: string, purpose: JobPurpose): void {
    statements(store).deleteJob.run(taskId, purpose);
  },
  all(store: Store): JobRecord[] {
    return statements(store).allJobs.all() as JobRecord[];
  },
};
