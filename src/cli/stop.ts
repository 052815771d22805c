/**
 * `stop`: SIGTERM, a bounded wait, then SIGKILL, but only after making sure the pid is this HQ's
 * service. A stale pid file (dead or recycled pid) is removed without signalling anybody.
 */
import { existsSync } from 'node:fs';
import { readPid, readPort, readToken, removePidFile, runtimePaths, type RuntimePaths } from '../runtime-files.js';
import { acquireLock, isLockHeld } from '../runtime-lock.js';
import type { CliOptions } from './args.js';
import { pollUntil } from './poll.js';
import { fetchIdentity } from './probe.js';
import { isServiceProcess } from './process-identity.js';
import { fail, ok, type CommandResult } from './result.js';
import { formatStatus, readStatus } from './status.js';

const TERM_WAIT_MS = 5000;
const KILL_WAIT_MS = 2000;
/** Longer than a start holds its lock: its own wait for the lock plus the service's readiness. */
const START_WAIT_MS = 55_000;

function waitUntilGone(pid: number, hq: string, timeoutMs: number): Promise<boolean> {
  return pollUntil(() => !isServiceProcess(pid, hq), timeoutMs);
}

/** The running service's pid: from the pid file, or (pid file lost) from the service itself. */
async function findServicePid(paths: RuntimePaths): Promise<number | undefined> {
  const pid = readPid(paths);
  if (pid !== undefined && isServiceProcess(pid, paths.hq)) return pid;
  if (!isLockHeld(paths.serviceLock)) return undefined;
  const token = readToken(paths);
  if (token === undefined) return undefined;
  const identity = await fetchIdentity(readPort(paths), token);
  if (identity && identity.hq === paths.hq && isServiceProcess(identity.pid, paths.hq)) return identity.pid;
  return undefined;
}

/** Ends the HQ's service if one runs. Returns an error text when it would not end. */
export async function stopService(paths: RuntimePaths): Promise<string | undefined> {
  const pid = await findServicePid(paths);
  if (pid === undefined) {
    if (isLockHeld(paths.serviceLock)) {
      return `A process holds the service lock of ${paths.hq} but does not answer as its service; it was left running.`;
    }
    removePidFile(paths);
    return undefined;
  }
  try {
    process.kill(pid, 'SIGTERM');
  } catch {
    // Gone between the check and the signal.
  }
  if (!(await waitUntilGone(pid, paths.hq, TERM_WAIT_MS))) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Gone meanwhile.
    }
    if (!(await waitUntilGone(pid, paths.hq, KILL_WAIT_MS))) {
      return `Nimbrel ZI Ver (pid ${pid}) did not stop.`;
    }
  }
  if (readPid(paths) === pid) removePidFile(paths);
  return undefined;
}

export async function stopCommand(options: CliOptions): Promise<CommandResult> {
  const paths = runtimePaths(options.hq);
  if (!existsSync(paths.runtimeDir)) return ok(formatStatus((await readStatus(paths)).status, options.json));
  // A stop queues behind a start in progress: stopping first would let that start bring the
  // service up after the stop had already reported success.
  const startLock = await acquireLock(paths.startLock, START_WAIT_MS);
  if (!startLock) return fail(`A start for ${paths.hq} is still in progress; stop again once it has finished.`);
  try {
    const error = await stopService(paths);
    if (error !== undefined) return fail(error);
    const { status } = await readStatus(paths);
    return ok(formatStatus(status, options.json));
  } finally {
    startLock.release();
  }
}
