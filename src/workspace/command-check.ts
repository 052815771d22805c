import { spawnProcess, type ProcessEnd, type RunningProcess } from '../engine/process-runner.js';
import { findOnPath } from '../engine/program-path.js';
import { NO_ACCESS, type SandboxRules } from '../engine/sandbox.js';

export { findOnPath };

export interface CheckResult {
  ok: boolean;
  command: string;
  args: string[];
  message: string;
  stdout_tail: string;
  stderr_tail: string;
  exit_code: number | null;
  duration_ms: number;
}

const TAIL_CHARS = 2000;

export function checkTimeoutMs(): number {
  const fromEnv = Number(process.env.NIMBREL_CHECK_TIMEOUT_MS);
  return Number.isFinite(fromEnv) && fromEnv > 0 ? fromEnv : 20_000;
}

/** The checks under way, so that a stopping service ends them all. */
const running = new Set<RunningProcess>();

/** Ends every check still running, with everything it started; for the service's shutdown. */
export function stopRunningChecks(): void {
  for (const check of running) check.stop();
  running.clear();
}

function endMessage(command: string, args: string[], end: ProcessEnd, timeoutMs: number): string {
  const display = [command, ...args].join(' ');
  switch (end.kind) {
    case 'exited':
      return `${display} exited with status ${end.code}.`;
    case 'signalled':
      return `${display} was ended by signal ${end.signal}.`;
    case 'timed_out':
      return `${display} did not finish within ${Math.round(timeoutMs / 100) / 10} s and was stopped.`;
    case 'stopped':
      return `${display} was stopped because the service is stopping.`;
    case 'spawn_failed':
      if (end.code === 'ENOENT') return `Command not found: ${command} is not installed or not on PATH.`;
      if (end.code === 'EACCES') return `Command not executable: ${command} (permission denied).`;
      return `Could not run ${display}: ${end.message}`;
  }
}

const tail = (text: string) => (text.length > TAIL_CHARS ? text.slice(text.length - TAIL_CHARS) : text);

/**
 * Runs a health-check command the way runs are started (no shell, own process group, in the
 * sandbox, under the same rules as the adapter's runs), with empty standard input and a time limit. It is done when the program exits, so a
 * child left holding the output neither delays the answer nor outlives the check.
 */
export async function runCheck(
  command: string,
  args: string[],
  sandbox: SandboxRules = NO_ACCESS,
  timeoutMs = checkTimeoutMs(),
): Promise<CheckResult> {
  const check = spawnProcess({ command, args, cwd: process.cwd(), env: process.env, timeoutMs, sandbox });
  running.add(check);
  const outcome = await check.done;
  running.delete(check);
  const exitCode = outcome.end.kind === 'exited' ? outcome.end.code : null;
  return {
    ok: exitCode === 0,
    command,
    args,
    message: endMessage(command, args, outcome.end, timeoutMs),
    stdout_tail: tail(outcome.stdout),
    stderr_tail: tail(outcome.stderrTail),
    exit_code: exitCode,
    duration_ms: outcome.endedAt - outcome.startedAt,
  };
}
