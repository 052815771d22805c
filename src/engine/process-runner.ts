import { spawn } from 'node:child_process';

/** What one adapter process is started with. */
export interface ProcessSpec {
  command: string;
  args: string[];
  cwd: string;
  env: NodeJS.ProcessEnv;
  /** Written to standard input, which is then closed; without it standard input is empty. */
  stdin?: string;
  timeoutMs: number;
}

export type ProcessEnd =
  | { kind: 'exited'; code: number }
  | { kind: 'signalled'; signal: string }
  | { kind: 'timed_out' }
  | { kind: 'spawn_failed'; message: string }
  | { kind: 'stopped' };

export interface ProcessOutcome {
  end: ProcessEnd;
  stdout: string;
  stderrTail: string;
  /** Epoch milliseconds at spawn and at the end, for overhead figures. */
  startedAt: number;
  endedAt: number;
}

/** A started process: its id (which is also its process group) and the promise of its end. */
export interface RunningProcess {
  pid: number | undefined;
  done: Promise<ProcessOutcome>;
  /** Ends the whole process group now; `done` then settles as `stopped`. */
  stop(): void;
}

export type ProcessRunner = (spec: ProcessSpec) => RunningProcess;

/** Standard output kept for the result; an adapter that prints more is cut at the end. */
export const MAX_STDOUT_BYTES = 8 * 1024 * 1024;
const STDERR_TAIL_BYTES = 4000;

function killGroup(pid: number | undefined): void {
  if (!pid) return;
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // Already gone.
  }
}

class Collector {
  private readonly chunks: Buffer[] = [];
  private bytes = 0;
  constructor(
    private readonly limit: number,
    private readonly keepEnd: boolean,
  ) {}

  push(chunk: Buffer): void {
    this.chunks.push(chunk);
    this.bytes += chunk.length;
    if (!this.keepEnd) return;
    while (this.bytes > this.limit && this.chunks.length > 1) this.bytes -= this.chunks.shift()!.length;
  }

  text(): string {
    const all = Buffer.concat(this.chunks);
    if (this.keepEnd) return all.subarray(Math.max(0, all.length - this.limit)).toString('utf8');
    return all.subarray(0, this.limit).toString('utf8');
  }
}

/**
 * Starts an adapter program directly (never through a shell) as the leader of its own process
 * group, so that a timeout or a stop ends everything it started. The time limit counts from the
 * spawn; standard output is kept whole (up to a limit) and standard error by its end.
 */
export const spawnProcess: ProcessRunner = (spec) => {
  const startedAt = Date.now();
  const stdout = new Collector(MAX_STDOUT_BYTES, false);
  const stderr = new Collector(STDERR_TAIL_BYTES, true);
  let settle: (outcome: ProcessOutcome) => void = () => undefined;
  const done = new Promise<ProcessOutcome>((resolve) => (settle = resolve));
  let finished = false;
  const deadline: { timer?: NodeJS.Timeout } = {};
  let forcedEnd: ProcessEnd | undefined;
  const finish = (end: ProcessEnd): void => {
    if (finished) return;
    finished = true;
    clearTimeout(deadline.timer);
    settle({ end: forcedEnd ?? end, stdout: stdout.text(), stderrTail: stderr.text(), startedAt, endedAt: Date.now() });
  };

  let child: ReturnType<typeof spawn>;
  try {
    child = spawn(spec.command, spec.args, {
      cwd: spec.cwd,
      env: spec.env,
      shell: false,
      detached: true,
      stdio: ['pipe', 'pipe', 'pipe'],
    });
  } catch (error) {
    finish({ kind: 'spawn_failed', message: (error as Error).message });
    return { pid: undefined, done, stop: () => undefined };
  }

  const endNow = (end: ProcessEnd): void => {
    forcedEnd ??= end;
    killGroup(child.pid);
    // Grandchildren that kept the pipes open die with the group; do not wait for their close.
    setTimeout(() => finish(end), 200).unref();
  };
  deadline.timer = setTimeout(() => endNow({ kind: 'timed_out' }), spec.timeoutMs);

  child.stdout?.on('data', (chunk: Buffer) => stdout.push(chunk));
  child.stderr?.on('data', (chunk: Buffer) => stderr.push(chunk));
  child.stdin?.on('error', () => undefined); // a program that never reads its input
  child.stdin?.end(spec.stdin ?? '');
  child.on('error', (error: NodeJS.ErrnoException) => {
    const message =
      error.code === 'ENOENT'
        ? `${spec.command} was not found`
        : error.code === 'EACCES'
          ? `${spec.command} is not executable`
          : error.message;
    finish({ kind: 'spawn_failed', message });
  });
  child.on('close', (code, signal) => {
    // Whatever the leader left behind in its group goes with it.
    killGroup(child.pid);
    finish(signal ? { kind: 'signalled', signal } : { kind: 'exited', code: code ?? 0 });
  });
  return { pid: child.pid, done, stop: () => endNow({ kind: 'stopped' }) };
};
