import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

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
const KEEP_BYTES = 64 * 1024;

export function checkTimeoutMs(): number {
  const fromEnv = Number(process.env.NIMBREL_CHECK_TIMEOUT_MS);
  return Number.isFinite(fromEnv) && fromEnv > 0 ? fromEnv : 20_000;
}

/** Where a program would be found: a path with a slash as given, else the first PATH match. */
export function findOnPath(command: string, envPath = process.env.PATH ?? ''): string | null {
  const isExecutable = (candidate: string): boolean => {
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return fs.statSync(candidate).isFile();
    } catch {
      return false;
    }
  };
  if (command.includes('/')) return isExecutable(command) ? path.resolve(command) : null;
  for (const dir of envPath.split(path.delimiter)) {
    if (!dir) continue;
    const candidate = path.join(dir, command);
    if (isExecutable(candidate)) return candidate;
  }
  return null;
}

class Tail {
  private chunks: Buffer[] = [];
  private bytes = 0;

  push(chunk: Buffer): void {
    this.chunks.push(chunk);
    this.bytes += chunk.length;
    while (this.bytes > KEEP_BYTES && this.chunks.length > 1) {
      this.bytes -= this.chunks.shift()!.length;
    }
  }

  text(): string {
    const all = Buffer.concat(this.chunks).toString('utf8');
    return all.length > TAIL_CHARS ? all.slice(all.length - TAIL_CHARS) : all;
  }
}

/** How long output may still arrive after the program has exited. */
const DRAIN_MS = 200;

/** Process groups of the checks under way, so that a stopping service ends them all. */
const runningGroups = new Set<number>();

function killGroup(pid: number | undefined): void {
  if (!pid) return;
  try {
    process.kill(-pid, 'SIGKILL');
  } catch {
    // The group is already gone.
  }
}

/** Ends every check still running, with everything it started; for the service's shutdown. */
export function stopRunningChecks(): void {
  for (const pid of runningGroups) killGroup(pid);
  runningGroups.clear();
}

function startFailure(command: string, args: string[], error: NodeJS.ErrnoException): string {
  if (error.code === 'ENOENT') return `Command not found: ${command} is not installed or not on PATH.`;
  if (error.code === 'EACCES') return `Command not executable: ${command} (permission denied).`;
  return `Could not run ${[command, ...args].join(' ')}: ${error.message}`;
}

function exitMessage(display: string, code: number | null, signal: NodeJS.Signals | null): string {
  if (code === 0) return `${display} exited with status 0.`;
  if (signal) return `${display} was ended by signal ${signal}.`;
  return `${display} exited with status ${code}.`;
}

/**
 * Runs a health-check command directly (never through a shell), with closed standard input and a
 * time limit, in a process group of its own. It is done when the program exits: output still in
 * the pipes is drained briefly, then the group is killed, so that a child left holding the output
 * neither delays the answer nor outlives the check.
 */
export function runCheck(command: string, args: string[], timeoutMs = checkTimeoutMs()): Promise<CheckResult> {
  const started = Date.now();
  const display = [command, ...args].join(' ');
  return new Promise((resolve) => {
    const stdout = new Tail();
    const stderr = new Tail();
    let child: ReturnType<typeof spawn> | undefined;
    let settled = false;
    let timer: NodeJS.Timeout | undefined;
    const finish = (ok: boolean, message: string, exitCode: number | null): void => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      killGroup(child?.pid);
      if (child?.pid) runningGroups.delete(child.pid);
      resolve({
        ok,
        command,
        args,
        message,
        stdout_tail: stdout.text(),
        stderr_tail: stderr.text(),
        exit_code: exitCode,
        duration_ms: Date.now() - started,
      });
    };
    try {
      child = spawn(command, args, { shell: false, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    } catch (error) {
      finish(false, startFailure(command, args, error as NodeJS.ErrnoException), null);
      return;
    }
    if (child.pid) runningGroups.add(child.pid);
    timer = setTimeout(() => {
      finish(false, `${display} did not finish within ${Math.round(timeoutMs / 100) / 10} s and was stopped.`, null);
    }, timeoutMs);
    child.stdout?.on('data', (chunk: Buffer) => stdout.push(chunk));
    child.stderr?.on('data', (chunk: Buffer) => stderr.push(chunk));
    child.on('error', (error: NodeJS.ErrnoException) => finish(false, startFailure(command, args, error), null));
    child.on('exit', (code, signal) => {
      const report = () => finish(code === 0, exitMessage(display, code, signal), code);
      clearTimeout(timer);
      timer = setTimeout(report, DRAIN_MS);
      child?.on('close', report);
    });
  });
}
