/**
 * The detached service process: takes the HQ's service lock, writes a new token, listens on the
 * preferred port (or any free one when it is taken), publishes port and pid, and on SIGTERM
 * closes the server and the store and removes its pid file.
 *
 * Order matters to readers of the runtime files: the old pid file goes first and the new one
 * is written last, so "pid file present and port answering" only ever describes this process
 * once it is fully up, with its token already in place.
 */
import type { FastifyInstance } from 'fastify';
import {
  DEFAULT_PORT,
  ensureRuntimeDir,
  newToken,
  removePidFile,
  removePidFileIfOwn,
  runtimePaths,
  writePid,
  writePort,
  writeToken,
} from '../runtime-files.js';
import { forbidSharedWrites } from '../file-modes.js';
import { acquireLock, type HeldLock } from '../runtime-lock.js';
import { buildServer } from './build-server.js';
import { log, logError, registerSecret } from './log.js';

export interface ServeOptions {
  hq: string;
  host: string;
  source?: string;
  preferredPort: number;
}

export type ServeReport = { type: 'ready'; pid: number; port: number } | { type: 'failed'; message: string };

const SHUTDOWN_GRACE_MS = 4000;
/** The names a caller may give for the host; the service always listens on 127.0.0.1. */
export const LOOPBACK_HOSTS: readonly string[] = ['127.0.0.1', 'localhost'];

/** The preferred port: NIMBREL_ZI_VER_PORT when set (tests use it), else 4317. */
export function preferredPort(env: NodeJS.ProcessEnv = process.env): number {
  const value = env.NIMBREL_ZI_VER_PORT;
  if (value !== undefined && /^\d+$/.test(value) && Number(value) <= 65535) return Number(value);
  return DEFAULT_PORT;
}

async function listen(app: FastifyInstance, host: string, port: number): Promise<number> {
  try {
    await app.listen({ host, port });
  } catch (error) {
    if ((error as { code?: string }).code !== 'EADDRINUSE' || port === 0) throw error;
    log(`port ${port} is taken; listening on a free port instead`);
    await app.listen({ host, port: 0 });
  }
  const address = app.server.address();
  if (typeof address !== 'object' || address === null) throw new Error('The server has no TCP address.');
  return address.port;
}

/** Runs the service until a signal ends it. `report` tells the launching CLI how the start went. */
export async function serve(options: ServeOptions, report: (message: ServeReport) => void): Promise<void> {
  const paths = runtimePaths(options.hq);
  let lock: HeldLock | undefined;
  let app: FastifyInstance | undefined;
  // Before the first file: whatever umask the service was started with, nothing it or its
  // adapters create without an explicit mode is writable by others.
  forbidSharedWrites();
  try {
    if (!LOOPBACK_HOSTS.includes(options.host)) {
      throw new Error(`Refusing to listen on ${options.host}: the service only listens on 127.0.0.1.`);
    }
    ensureRuntimeDir(paths);
    lock = await acquireLock(paths.serviceLock, 3000);
    if (!lock) throw new Error(`Another Nimbrel ZI Ver service is already running for ${paths.hq}.`);
    removePidFile(paths);
    const token = newToken();
    registerSecret(token);
    writeToken(paths, token);
    app = await buildServer({ hq: paths.hq, token, source: options.source, logRequests: true });
    const port = await listen(app, '127.0.0.1', options.preferredPort);
    writePort(paths, port);
    writePid(paths, process.pid);
    log(`Nimbrel ZI Ver ${process.pid} listening on http://127.0.0.1:${port} for ${paths.hq}`);
    report({ type: 'ready', pid: process.pid, port });
  } catch (error) {
    logError('start failed', error);
    report({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
    await app?.close().catch(() => undefined);
    lock?.release();
    process.exitCode = 1;
    return;
  }

  const running = app;
  const heldLock = lock;
  let stopping = false;
  const shutdown = (signal: string) => {
    if (stopping) return;
    stopping = true;
    log(`${signal} received; stopping`);
    const force = setTimeout(() => {
      log('graceful stop timed out; exiting');
      removePidFileIfOwn(paths, process.pid);
      process.exit(0);
    }, SHUTDOWN_GRACE_MS);
    force.unref();
    running
      .close()
      .catch((error: unknown) => logError('close failed', error))
      .finally(() => {
        removePidFileIfOwn(paths, process.pid);
        heldLock.release();
        log('stopped');
        clearTimeout(force);
        process.exit(0);
      });
  };
  process.on('SIGTERM', () => shutdown('SIGTERM'));
  process.on('SIGINT', () => shutdown('SIGINT'));
  // Detached: a hang-up of whatever launched it must not end the service.
  process.on('SIGHUP', () => undefined);
}
