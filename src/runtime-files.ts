/**
 * The small files through which the desktop and the CLI meet the running service, all inside
 * `HQ/runtime`: `zi-ver.pid`, `zi-ver.port`, `zi-ver.token`, `zi-ver.log`, plus two lock files
 * that only this program reads.
 */
import { randomBytes } from 'node:crypto';
import { chmodSync, mkdirSync, readFileSync, realpathSync, rmSync, statSync } from 'node:fs';
import path from 'node:path';
import { writeFileDurable } from './durable-write.js';

export const DEFAULT_PORT = 4317;

export interface RuntimePaths {
  hq: string;
  runtimeDir: string;
  pidFile: string;
  portFile: string;
  tokenFile: string;
  logFile: string;
  /** Held (an exclusive SQLite lock) by the running service for its whole life. */
  serviceLock: string;
  /** Held by `start` while it checks, launches and waits, so concurrent starts queue. */
  startLock: string;
}

/**
 * The HQ's one spelling: its real path, so that a link to it (or a path through one) names the
 * same service as the HQ itself. An HQ not created yet is its nearest existing parent's real path
 * joined with the rest.
 */
export function canonicalHq(hq: string): string {
  const absolute = path.resolve(hq);
  const missing: string[] = [];
  for (let current = absolute; ; current = path.dirname(current)) {
    try {
      return path.join(realpathSync(current), ...missing.reverse());
    } catch {
      if (path.dirname(current) === current) return absolute;
      missing.push(path.basename(current));
    }
  }
}

export function runtimePaths(hq: string): RuntimePaths {
  const absolute = canonicalHq(hq);
  const runtimeDir = path.join(absolute, 'runtime');
  return {
    hq: absolute,
    runtimeDir,
    pidFile: path.join(runtimeDir, 'zi-ver.pid'),
    portFile: path.join(runtimeDir, 'zi-ver.port'),
    tokenFile: path.join(runtimeDir, 'zi-ver.token'),
    logFile: path.join(runtimeDir, 'zi-ver.log'),
    serviceLock: path.join(runtimeDir, 'zi-ver.lock'),
    startLock: path.join(runtimeDir, 'zi-ver.start.lock'),
  };
}

/** Folders of the HQ that others may read but never write, whatever the umask. */
export const SHARED_DIR_MODE = 0o755;

/**
 * Creates runtime/ and makes it private at every call, also when the desktop made it first: the
 * port and token files in it decide where the desktop and the UI send the token.
 */
export function ensureRuntimeDir(paths: RuntimePaths): void {
  mkdirSync(paths.hq, { recursive: true, mode: SHARED_DIR_MODE });
  // Whoever may write into the HQ may replace runtime/ and state/: nobody else may.
  const hqMode = statSync(paths.hq).mode & 0o7777;
  if ((hqMode & 0o022) !== 0) chmodSync(paths.hq, hqMode & ~0o022);
  mkdirSync(paths.runtimeDir, { recursive: true, mode: 0o700 });
  chmodSync(paths.runtimeDir, 0o700);
}

function readTrimmed(file: string): string | undefined {
  try {
    const text = readFileSync(file, 'utf8').trim();
    return text === '' ? undefined : text;
  } catch {
    return undefined;
  }
}

function parseUnsigned(text: string | undefined, max: number): number | undefined {
  if (text === undefined || !/^\+?\d+$/.test(text)) return undefined;
  const value = Number(text);
  return Number.isSafeInteger(value) && value <= max ? value : undefined;
}

export function readPid(paths: RuntimePaths): number | undefined {
  const pid = parseUnsigned(readTrimmed(paths.pidFile), 0xffffffff);
  return pid === 0 ? undefined : pid;
}

/** The port the desktop would use: the file's value, or 4317 when it is absent or invalid. */
export function readPort(paths: RuntimePaths): number {
  return parseUnsigned(readTrimmed(paths.portFile), 65535) ?? DEFAULT_PORT;
}

export function readToken(paths: RuntimePaths): string | undefined {
  return readTrimmed(paths.tokenFile);
}

/** 256 random bits, URL-safe so the token can travel in a URL fragment unescaped. */
export function newToken(): string {
  return randomBytes(32).toString('base64url');
}

export function writeToken(paths: RuntimePaths, token: string): void {
  // Created 0600 from the start (openSync's mode), so it is never readable by others.
  writeFileDurable(paths.tokenFile, `${token}\n`, 0o600);
}

export function writePid(paths: RuntimePaths, pid: number): void {
  writeFileDurable(paths.pidFile, `${pid}\n`);
}

export function writePort(paths: RuntimePaths, port: number): void {
  writeFileDurable(paths.portFile, `${port}\n`);
}

export function removePidFile(paths: RuntimePaths): void {
  rmSync(paths.pidFile, { force: true });
}

/** Removes the pid file only when it still names `pid`, so a successor's file is left alone. */
export function removePidFileIfOwn(paths: RuntimePaths, pid: number): void {
  if (readPid(paths) === pid) removePidFile(paths);
}
