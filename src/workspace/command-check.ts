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

/**
 * Runs a health-check command directly (never through a shell), with closed
 * standard input and a time limit, and reports how it went with the ends of
 * its output.
 */
export function runCheck(command: string, args: string[], timeoutMs = checkTimeoutMs()): Promise<CheckResult> {
  const started = Date.now();
  const display = [command, ...args].join(' ');
  return new Promise((resolve) => {
    const stdout = new Tail();
    const stderr = new Tail();
    let settled = false;
    let timedOut = false;
    const finish = (ok: boolean, message: string, exitCode: number | null): void => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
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
    let child: ReturnType<typeof spawn>;
    try {
      // Its own process group, so that a timeout also ends whatever the command started.
      child = spawn(command, args, { shell: false, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
    } catch (error) {
      resolve({
        ok: false,
        command,
        args,
        message: `Could not start ${command}: ${(error as Error).message}`,
        stdout_tail: '',
        stderr_tail: '',
        exit_code: null,
        duration_ms: 0,
      });
      return;
    }
    const timer = setTimeout(() => {
      timedOut = true;
      try {
        if (child.pid) process.kill(-child.pid, 'SIGKILL');
      } catch {
        child.kill('SIGKILL');
      }
      // Grandchildren may keep the pipes open; do not wait for them.
      finish(false, `${display} did not finish within ${Math.round(timeoutMs / 100) / 10} s and was stopped.`, null);
    }, timeoutMs);
    child.stdout?.on('data', (chunk: Buffer) => stdout.push(chunk));
    child.stderr?.on('data', (chunk: Buffer) => stderr.push(chunk));
    child.on('error', (error: NodeJS.ErrnoException) => {
      const message =
        error.code === 'ENOENT'
          ? `Command not found: ${command} is not installed or not on PATH.`
          : error.code === 'EACCES'
            ? `Command not executable: ${command} (permission denied).`
            : `Could not run ${command}: ${error.message}`;
      finish(false, message, null);
    });
    child.on('close', (code, signal) => {
      if (timedOut) return;
      if (code === 0) {
        finish(true, `${display} exited with status 0.`, 0);
      } else if (signal) {
        finish(false, `${display} was ended by signal ${signal}.`, code);
      } else {
        finish(false, `${display} exited with status ${code}.`, code);
      }
    });
  });
}
