/** `status`: what runs for this HQ, read from the runtime files and the service itself. */
import { readPid, readPort, readToken, runtimePaths, type RuntimePaths } from '../runtime-files.js';
import type { CliOptions } from './args.js';
import { fetchIdentity, LOOPBACK, portAccepts } from './probe.js';
import { isServiceProcess } from './process-identity.js';
import { ok, type CommandResult } from './result.js';

export interface ServiceStatus {
  status: 'running' | 'stopped';
  running: boolean;
  pid: number | null;
  port: number;
  host: string;
  url: string;
  hq: string;
  /** The UI's address; only `status` adds the token (in the fragment). */
  ui_url: string;
  log_path: string;
  token_file: string;
}

export interface Reading {
  status: ServiceStatus;
  /** The pid file names a live process that is this HQ's service. */
  processRuns: boolean;
  /** It also answers on its port as the same process for the same HQ. */
  healthy: boolean;
  /** The token file's content, as read for the identity check. */
  token: string | undefined;
}

export async function readStatus(paths: RuntimePaths): Promise<Reading> {
  const pid = readPid(paths);
  const port = readPort(paths);
  const token = readToken(paths);
  const processRuns = pid !== undefined && isServiceProcess(pid, paths.hq);
  let healthy = false;
  if (processRuns && token !== undefined && (await portAccepts(port))) {
    const identity = await fetchIdentity(port, token);
    healthy = identity?.pid === pid && identity.hq === paths.hq;
  }
  const url = `http://${LOOPBACK}:${port}`;
  return {
    processRuns,
    healthy,
    token,
    status: {
      status: healthy ? 'running' : 'stopped',
      running: healthy,
      pid: processRuns ? (pid ?? null) : null,
      port,
      host: LOOPBACK,
      url,
      hq: paths.hq,
      ui_url: `${url}/`,
      log_path: paths.logFile,
      token_file: paths.tokenFile,
    },
  };
}

/** The status with the token in the UI address's fragment, for a person to open in a browser. */
export function withTokenUrl(status: ServiceStatus, token: string | undefined): ServiceStatus {
  if (!status.running || token === undefined) return status;
  return { ...status, ui_url: `${status.url}/#token=${encodeURIComponent(token)}` };
}

export function formatStatus(status: ServiceStatus, json: boolean): string {
  if (json) return `${JSON.stringify(status)}\n`;
  const lines =
    status.running && status.pid !== null
      ? [`Nimbrel ZI Ver is running (pid ${status.pid}) at ${status.url}`, `UI: ${status.ui_url}`]
      : ['Nimbrel ZI Ver is not running'];
  lines.push(`HQ: ${status.hq}`, `Log: ${status.log_path}`);
  return `${lines.join('\n')}\n`;
}

export async function statusCommand(options: CliOptions): Promise<CommandResult> {
  const paths = runtimePaths(options.hq);
  const { status, token } = await readStatus(paths);
  return ok(formatStatus(withTokenUrl(status, token), options.json));
}
