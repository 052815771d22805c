/**
 * A run's verdict, kept on disk while its work is committed: git may be slow (a large worktree, a
 * filter), and a service stopped meanwhile must lose neither the work nor the result. At the next
 * start the run is settled again from the kept verdict, instead of failing for want of a process.
 */
import fs from 'node:fs';
import path from 'node:path';
import { writeFileDurable } from '../durable-write.js';
import type { Adapter, Employee, Task } from '../store/index.js';
import type { ActiveRun } from './active-run.js';
import type { EngineContext } from './context.js';
import type { ProcessOutcome } from './process-runner.js';
import { branchRecords } from './repository/branch-records.js';
import type { AttemptResult } from './result-reader.js';

const MAX_VERDICT_BYTES = 32 * 1024 * 1024;

/** Beside the task's own files, never in the result folder that its adapter may write. */
function verdictFile(hq: string, taskId: string, attempt: number): string {
  return path.join(path.resolve(hq), 'work', taskId, `attempt-${attempt}.verdict.json`);
}

export function keepVerdict(run: ActiveRun, result: AttemptResult): void {
  writeFileDurable(verdictFile(run.paths.hq, run.taskId, run.attempt), JSON.stringify(result), 0o600);
}

export function dropVerdict(run: ActiveRun): void {
  fs.rmSync(verdictFile(run.paths.hq, run.taskId, run.attempt), { force: true });
}

/** The verdict kept for an attempt, taken (the file goes); null when there is none that reads as one. */
function takeVerdict(file: string): AttemptResult | null {
  let text: string;
  try {
    const fd = fs.openSync(file, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW | fs.constants.O_NONBLOCK);
    try {
      const stat = fs.fstatSync(fd);
      if (!stat.isFile() || stat.size > MAX_VERDICT_BYTES) return null;
      text = fs.readFileSync(fd, 'utf8');
    } finally {
      fs.closeSync(fd);
    }
  } catch {
    return null;
  }
  fs.rmSync(file, { force: true });
  try {
    const value = JSON.parse(text) as unknown;
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as AttemptResult) : null;
  } catch {
    return null;
  }
}

/** An outcome for a run whose process is long gone: its verdict is what counts. */
const ENDED: ProcessOutcome = {
  end: { kind: 'exited', code: 0 },
  stdout: '',
  stdoutBytes: 0,
  stderrTail: '',
  startedAt: 0,
  endedAt: 0,
};

/**
 * The run of a `running` task whose settlement a stop of the service cut short, rebuilt from its
 * kept verdict so that it can be settled again; null when it left none.
 */
export function cutShortRun(ctx: EngineContext, task: Task): ActiveRun | null {
  const { store, hq } = ctx.workspace;
  const base = path.join(path.resolve(hq), 'work', task.id);
  const attempt = task.attempt_count;
  const resultFile = path.join(base, `attempt-${attempt}.result`, 'result.json');
  const employee = store.get<Employee>('employees', task.assignee_employee_id);
  const adapter = employee ? store.get<Adapter>('adapters', employee.adapter_id) : undefined;
  if (!employee || !adapter || !fs.existsSync(verdictFile(hq, task.id, attempt))) return null;
  const verdict = takeVerdict(verdictFile(hq, task.id, attempt));
  if (!verdict) return null;
  const record = branchRecords.get(store, task.id);
  const repository = record ? { path: record.repository, branch: record.branch, base: record.base } : null;
  const workdir = record?.worktree || path.join(base, `attempt-${attempt}`);
  return {
    taskId: task.id,
    purpose: 'run',
    employeeId: employee.id,
    adapter,
    paths: {
      hq: path.resolve(hq),
      workdir,
      requestFile: path.join(base, `attempt-${attempt}.request.json`),
      resultFile,
      logFile: path.join(base, `attempt-${attempt}.log`),
    },
    attempt,
    timeoutSeconds: 0,
    process: { pid: undefined, done: Promise.resolve(ENDED), stop: () => undefined },
    settling: true,
    repository,
    verdict,
  };
}
