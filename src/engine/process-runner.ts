import type { Socket } from 'node:net';
import { AttemptLog, type OutputLineFormatter } from './attempt-log.js';
import { launch, type LaunchedChild } from './launcher.js';
import { OutputTail } from './output-tail.js';
import { readPipe, type PipeReader } from './pipe-reader.js';
import { resolveProgram } from './program-path.js';
import { sandboxed } from './sandbox.js';

/** What one adapter process (a run or a check) is started with. */
export interface ProcessSpec {
  command: string;
  args: string[];
  cwd: string;
  env: NodeJS.ProcessEnv;
  /** Written to standard input, which is then closed; without it standard input is empty. */
  stdin?: string;
  timeoutMs: number;
  /** Where standard output and error are logged as they arrive (capped); nowhere when absent. */
  logFile?: string;
  /**
   * Turns each line of standard output into its line in the log, or drops it (null), such as a
   * preset's JSON events into readable lines. The raw output still reaches `stdout` unchanged.
   */
  formatOutputLine?: OutputLineFormatter;
  /** Folders the program may read but never change, whatever else the sandbox allows. */
  readOnlyPaths?: readonly string[];
}

export type ProcessEnd =
  | { kind: 'exited'; code: number }
  | { kind: 'signalled'; signal: string }
  | { kind: 'timed_out' }
  /** `code` is the system's error code (ENOENT, EACCES, E2BIG …) when there is one. */
  | { kind: 'spawn_failed'; message: string; code?: string }
  | { kind: 'stopped' };

export interface ProcessOutcome {
  end: ProcessEnd;
  /** The end of standard output, raw: its last STDOUT_TAIL_BYTES. */
  stdout: string;
  /** How many bytes standard output carried in all; more than the tail holds means it was cut. */
  stdoutBytes: number;
  stderrTail: string;
  /** Epoch milliseconds at spawn and at the end, for overhead figures. */
  startedAt: number;
  endedAt: number;
}

/** A started process: its id (which is also its process group) and the promise of its end. */
export interface RunningProcess {
  /** Known once the process has been forked; `started` tells when. */
  readonly pid: number | undefined;
  /** Settles with the process id once it is known (undefined when it never started). */
  started?: Promise<number | undefined>;
  done: Promise<ProcessOutcome>;
  /** Ends the whole process group now; `done` then settles as `stopped`. */
  stop(): void;
}

export type ProcessRunner = (spec: ProcessSpec) => RunningProcess;

/**
 * The end of standard output kept in memory: an answer on the last line (or a whole output that
 * is one JSON value) must fit in it. Larger answers belong in the result file.
 */
export const STDOUT_TAIL_BYTES = 1024 * 1024;
const STDERR_TAIL_BYTES = 4000;
/** How long output may still arrive after the program has exited, before its group is killed. */
export const DRAIN_MS = 200;
/** The kernel's limit on one argument (MAX_ARG_STRLEN), its closing NUL included. */
export const MAX_ARGUMENT_BYTES = 128 * 1024;

/** Ends a process group with everything in it; a group already gone is no error. */
export function killProcessGroup(pid: number | undefined): void {
  if (!pid) return;
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // Already gone.
  }
}

function spawnFailure(command: string, code: string | undefined, message: string): ProcessEnd {
  const text =
    code === 'ENOENT'
      ? `${command} was not found`
      : code === 'EACCES'
        ? `${command} is not executable`
        : code === 'E2BIG'
          ? `its arguments and environment are too large for the system to start it (${message})`
          : message;
  return { kind: 'spawn_failed', message: text, ...(code ? { code } : {}) };
}

/** The program to start, or why it cannot be, found before any fork. */
function launchable(spec: ProcessSpec): { program: string } | { refused: ProcessEnd } {
  const found = resolveProgram(spec.command, spec.env.PATH ?? '');
  if ('code' in found) return { refused: spawnFailure(spec.command, found.code, '') };
  const longest = Math.max(0, ...spec.args.map((arg) => Buffer.byteLength(arg)));
  if (longest >= MAX_ARGUMENT_BYTES) {
    const why = `one argument is ${longest} bytes, over the limit of ${MAX_ARGUMENT_BYTES - 1}`;
    return { refused: spawnFailure(spec.command, 'E2BIG', why) };
  }
  return found;
}

/** A process that never started: `done` is already settled. */
function notStarted(end: ProcessEnd): RunningProcess {
  const now = Date.now();
  const outcome: ProcessOutcome = { end, stdout: '', stdoutBytes: 0, stderrTail: '', startedAt: now, endedAt: now };
  return { pid: undefined, started: Promise.resolve(undefined), done: Promise.resolve(outcome), stop: () => undefined };
}

/**
 * Starts a program directly (never through a shell), inside the sandbox when there is one, as the
 * leader of its own process group, through the launcher (so the service's loop never forks). It is done when the program exits: output still in the pipes
 * is drained for a moment, then the group is killed, so that a child left holding the output
 * neither delays the end nor outlives it. The time limit counts from the spawn. Output goes to the
 * log as it arrives; memory keeps only a bounded tail of each stream.
 */
export const spawnProcess: ProcessRunner = (spec) => {
  const start = launchable(spec);
  if ('refused' in start) return notStarted(start.refused);
  let log: AttemptLog | undefined;
  try {
    log = spec.logFile ? AttemptLog.open(spec.logFile, spec.formatOutputLine) : undefined;
  } catch (error) {
    return notStarted({ kind: 'spawn_failed', message: `its log cannot be opened: ${(error as Error).message}` });
  }
  const program = sandboxed(start.program, spec.args, spec.cwd, spec.readOnlyPaths);
  const startedAt = Date.now();
  const child = launch({ ...program, cwd: spec.cwd, env: spec.env, stdin: spec.stdin ?? '' });
  return watch(child, spec, log, startedAt);
};

/** Follows a started child to its end; see `spawnProcess`. */
function watch(
  child: LaunchedChild,
  spec: ProcessSpec,
  log: AttemptLog | undefined,
  startedAt: number,
): RunningProcess {
  const stdout = new OutputTail(STDOUT_TAIL_BYTES);
  const stderr = new OutputTail(STDERR_TAIL_BYTES);
  let settle: (outcome: ProcessOutcome) => void = () => undefined;
  const done = new Promise<ProcessOutcome>((resolve) => (settle = resolve));
  let finished = false;
  let forcedEnd: ProcessEnd | undefined;
  const timers: { deadline?: NodeJS.Timeout; drain?: NodeJS.Timeout } = {};
  let closed = false;
  const pipes: PipeReader[] = [];
  const onPipesClosed: Array<() => void> = [];
  const take = (socket: Socket, read: (chunk: Buffer) => void) => {
    const pipe = readPipe(socket, read);
    pipes.push(pipe);
    if (finished) pipe.destroy();
    void pipe.closed.then(() => {
      if (pipes.length === 2 && pipes.every((each) => each.isClosed)) onPipesClosed.forEach((then) => then());
    });
  };
  child.on('stdout', (socket: Socket) =>
    take(socket, (chunk) => {
      stdout.push(chunk);
      log?.stdout(chunk);
    }),
  );
  child.on('stderr', (socket: Socket) =>
    take(socket, (chunk) => {
      stderr.push(chunk);
      log?.stderr(chunk);
    }),
  );
  const started = new Promise<number | undefined>((resolve) => {
    child.once('pid', resolve);
    child.once('error', () => resolve(undefined));
    child.once('lost', () => resolve(undefined));
  });

  const finish = (end: ProcessEnd): void => {
    if (finished) return;
    finished = true;
    clearTimeout(timers.deadline);
    clearTimeout(timers.drain);
    killProcessGroup(child.pid);
    // A grandchild that escaped the group may still hold the pipes: stop reading them.
    pipes.forEach((pipe) => pipe.destroy());
    const outcome: ProcessOutcome = {
      end: forcedEnd ?? end,
      stdout: stdout.bytes().toString('utf8'),
      stdoutBytes: stdout.total,
      stderrTail: stderr.bytes().toString('utf8'),
      startedAt,
      endedAt: Date.now(),
    };
    // The log is whole on disk before anyone learns that the process ended.
    void (log ? log.close() : Promise.resolve()).then(() => settle(outcome));
  };

  /**
   * After `ms`, and after one more turn of the loop to read what is already in the pipes (a
   * timer can fire first after a busy spell), kills the group and waits briefly for the pipes to
   * close, so that the output written before the end is kept whole.
   */
  const concludeAfter = (ms: number, end: ProcessEnd): void => {
    clearTimeout(timers.drain);
    timers.drain = setTimeout(() => {
      setImmediate(() => {
        killProcessGroup(child.pid);
        if (closed) return finish(end);
        timers.drain = setTimeout(() => setImmediate(() => finish(end)), DRAIN_MS);
      });
    }, ms);
  };

  const endNow = (end: ProcessEnd): void => {
    if (finished || forcedEnd) return;
    forcedEnd = end;
    concludeAfter(0, end);
  };
  timers.deadline = setTimeout(() => endNow({ kind: 'timed_out' }), spec.timeoutMs);

  // A stop asked for before the process id was known reaches the group as soon as it is.
  child.on('pid', () => {
    if (forcedEnd || finished) killProcessGroup(child.pid);
  });
  child.on('error', (error: { code?: string; message: string }) =>
    finish(spawnFailure(spec.command, error.code, error.message)),
  );
  child.on('lost', () => endNow({ kind: 'stopped' }));
  let exited: ProcessEnd | undefined;
  child.on('exit', (code: number | null, signal: NodeJS.Signals | null) => {
    exited = signal ? { kind: 'signalled', signal } : { kind: 'exited', code: code ?? 0 };
    if (forcedEnd) return;
    // The pipes may have closed first: then everything is read already.
    if (closed) finish(exited);
    else concludeAfter(DRAIN_MS, exited);
  });
  onPipesClosed.push(() => {
    closed = true;
    if (forcedEnd || exited) finish(forcedEnd ?? exited!);
  });
  return {
    get pid() {
      return child.pid;
    },
    started,
    done,
    stop: () => endNow({ kind: 'stopped' }),
  };
}
