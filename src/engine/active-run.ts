import type { Adapter } from '../store/index.js';
import type { AttemptFiles } from './attempt-files.js';
import type { ProcessOutcome, RunningProcess } from './process-runner.js';
import type { Store } from '../store/index.js';
import { processStartTime } from './orphans.js';
import type { RepositoryRef } from './repository/worktree.js';
import { runRecords, type JobPurpose, type ProcessIdentity } from './run-records.js';

/** A process the engine started and is waiting for. */
export interface ActiveRun {
  taskId: string;
  purpose: 'run' | JobPurpose;
  employeeId: string;
  adapter: Adapter;
  paths: AttemptFiles;
  attempt: number;
  timeoutSeconds: number;
  process: RunningProcess;
  /** Set when the engine itself ends the run (a stale heartbeat); it becomes the failure reason. */
  stopReason?: string;
  /** Set when the person stopped the task: it is blocked already, and only its work is kept. */
  stoppedByPerson?: boolean;
  /** Set once its process has ended, while what it left is written down. */
  settling?: boolean;
  /** Set when the run could not start (no readable product folder, a foreign branch): the task is blocked. */
  blockedReason?: string;
  /** Set when the task left `assigned` while the run was being prepared: nothing was started. */
  withdrawn?: boolean;
  /** The product's repository when the run works in a worktree of it. */
  repository?: RepositoryRef | null;
}

export type Settle = (run: ActiveRun, outcome: ProcessOutcome) => void | Promise<void>;

/** The process's identity as far as it is known now: its id may come a moment after its start. */
export function identityOf(process: RunningProcess): ProcessIdentity {
  return { pid: process.pid, pidStart: processStartTime(process.pid) };
}

/**
 * Records the process of a run once its id is known, so that a service that dies during the run
 * can end it at its next start.
 */
export function identifyWhenStarted(store: Store, taskId: string, attempt: number, process: RunningProcess): void {
  if (process.pid !== undefined || !process.started) return;
  void process.started.then((pid) => {
    if (pid === undefined) return;
    try {
      runRecords.identify(store, taskId, attempt, { pid, pidStart: processStartTime(pid) });
    } catch {
      // The store closed meanwhile: the service is stopping, and its runs with it.
    }
  });
}
