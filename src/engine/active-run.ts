import type { Adapter } from '../store/index.js';
import type { AttemptFiles } from './attempt-files.js';
import type { ProcessOutcome, RunningProcess } from './process-runner.js';
import type { RepositoryRef } from './repository/worktree.js';
import type { JobPurpose } from './run-records.js';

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
