/**
 * `start`: one service per HQ. Concurrent starts queue on the start lock; a healthy service is
 * reported as it is; a service that runs but does not answer is stopped and replaced.
 */
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { ensureRuntimeDir, runtimePaths } from '../runtime-files.js';
import { acquireLock, isLockHeld } from '../runtime-lock.js';
import { LOOPBACK_HOSTS } from '../server/serve.js';
import type { CliOptions } from './args.js';
import { launchService } from './launch.js';
import { pollUntil } from './poll.js';
import { portAccepts } from './probe.js';
import { fail, ok, type CommandResult } from './result.js';
import { formatStatus, readStatus } from './status.js';
import { stopService } from './stop.js';

const START_LOCK_WAIT_MS = 20_000;
const READY_TIMEOUT_MS = 30_000;
/** A service that has just reported ready may still be busy with its first upkeep for a while. */
const ANSWER_TIMEOUT_MS = 10_000;

function validate(options: CliOptions): string | undefined {
  if (!LOOPBACK_HOSTS.includes(options.host)) {
    return `Refusing --host ${options.host}: the service only listens on 127.0.0.1.`;
  }
  if (options.source !== undefined) {
    const source = path.resolve(options.source);
    if (!existsSync(source) || !statSync(source).isDirectory()) return `UI source directory not found: ${source}`;
  }
  return undefined;
}

export async function startCommand(options: CliOptions): Promise<CommandResult> {
  const invalid = validate(options);
  if (invalid !== undefined) return fail(invalid);
  const paths = runtimePaths(options.hq);
  try {
    ensureRuntimeDir(paths);
  } catch (error) {
    return fail(`Cannot create the HQ ${paths.hq}: ${(error as Error).message}`);
  }

  const startLock = await acquireLock(paths.startLock, START_LOCK_WAIT_MS);
  if (!startLock) return fail(`Another start for ${paths.hq} is still in progress.`);
  try {
    const before = await readStatus(paths);
    if (before.healthy) return ok(formatStatus(before.status, options.json));

    if (before.processRuns || isLockHeld(paths.serviceLock)) {
      const stopError = await stopService(paths);
      if (stopError !== undefined) return fail(`A service for this HQ is not answering and ${stopError}`);
    }

    const source = options.source === undefined ? undefined : path.resolve(options.source);
    const launch = launchService(paths, { host: '127.0.0.1', ...(source ? { source } : {}) }, READY_TIMEOUT_MS);
    const report = await launch.report;
    if (report.type !== 'ready') {
      launch.child.kill('SIGKILL');
      launch.detach();
      return fail(`Nimbrel ZI Ver failed to start: ${report.message}`);
    }
    launch.detach();
    if (!(await pollUntil(() => portAccepts(report.port), 5000))) {
      return fail(`Nimbrel ZI Ver reported port ${report.port} but it does not accept connections.`);
    }
    let after = await readStatus(paths);
    if (!after.healthy) {
      await pollUntil(async () => (after = await readStatus(paths)).healthy, ANSWER_TIMEOUT_MS);
    }
    if (!after.healthy) {
      // Not left running behind a failure: the next start would only find it in the way.
      launch.child.kill('SIGKILL');
      return fail(`Nimbrel ZI Ver started but does not answer; see ${paths.logFile}`);
    }
    return ok(formatStatus(after.status, options.json));
  } finally {
    startLock.release();
  }
}
