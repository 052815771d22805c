/**
 * Launches the service process detached from the caller: its own session, no terminal, output
 * appended to `runtime/zi-ver.log`, and an IPC channel that carries only its start report and is
 * closed as soon as the start is decided.
 */
import { spawn, type ChildProcess } from 'node:child_process';
import { closeSync, openSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { RuntimePaths } from '../runtime-files.js';
import type { ServeReport } from '../server/serve.js';
import { serviceMarker } from './process-identity.js';

/** The entry script to run again as the service: this bundle, or `src/cli.ts` from a checkout. */
export function cliEntry(): string {
  const here = fileURLToPath(import.meta.url);
  if (/^cli\.(c|m)?js$/.test(path.basename(here))) return here;
  return path.join(path.dirname(here), '..', 'cli.ts');
}

/** Node options for the child: TypeScript sources need tsx's loader, resolved from here. */
function nodeOptions(entry: string): string[] {
  return entry.endsWith('.ts') ? ['--import', import.meta.resolve('tsx')] : [];
}

export interface LaunchOptions {
  host: string;
  source?: string;
}

export interface Launch {
  child: ChildProcess;
  /** Settles with the service's report, or a failure when it exits or goes silent first. */
  report: Promise<ServeReport>;
  /** Cuts the IPC channel so this process can exit while the service goes on. */
  detach(): void;
}

export function launchService(paths: RuntimePaths, options: LaunchOptions, timeoutMs: number): Launch {
  const entry = cliEntry();
  const args = [...nodeOptions(entry), entry, ...serviceMarker(paths.hq), '--host', options.host];
  if (options.source !== undefined) args.push('--source', options.source);
  const logFd = openSync(paths.logFile, 'a', 0o600);
  let child: ChildProcess;
  try {
    child = spawn(process.execPath, args, {
      cwd: paths.hq,
      detached: true,
      stdio: ['ignore', logFd, logFd, 'ipc'],
      env: process.env,
    });
  } finally {
    closeSync(logFd);
  }

  const report = new Promise<ServeReport>((resolve) => {
    const timer = setTimeout(() => {
      resolve({ type: 'failed', message: `the service did not report ready within ${timeoutMs / 1000} s` });
    }, timeoutMs);
    const settle = (value: ServeReport) => {
      clearTimeout(timer);
      resolve(value);
    };
    child.once('message', (message) => settle(message as ServeReport));
    child.once('error', (error) => settle({ type: 'failed', message: error.message }));
    child.once('exit', (code, signal) => {
      settle({
        type: 'failed',
        message: `the service exited early (${signal ?? `code ${code}`}); see ${paths.logFile}`,
      });
    });
  });

  return {
    child,
    report,
    detach() {
      if (child.connected) child.disconnect();
      child.unref();
    },
  };
}
