import type { Adapter } from '../store/index.js';
import type { AttemptFiles } from './attempt-files.js';
import type { ProcessOutcome, RunningProcess } from './process-runner.js';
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
}

export type Settle = (run: ActiveRun, outcome: ProcessOutcome) => void | Promise<void>;
