/**
 * Test helper: a real service started through its own CLI in a temporary HQ, and small HTTP
 * helpers for talking to it.
 *
 *   const service = await startService();
 *   after(() => service.stop());
 *   const { status, body } = await service.api.post('/api/ideas', { description: '…' });
 *
 * The preferred port is 0 unless the caller says otherwise, so suites running at the same time
 * never compete for 4317.
 */
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const CLI_ENTRY = path.join(REPO_ROOT, 'src', 'cli.ts');
export const TOKEN_HEADER = 'x-nimbrel-token';
export const DESKTOP_ORIGIN = 'nimbrel://localhost';

export interface CliRun {
  code: number;
  stdout: string;
  stderr: string;
}

export interface CliOptions {
  env?: Record<string, string | undefined>;
  timeoutMs?: number;
}

/** Runs the service's CLI as a separate process: `node --import tsx src/cli.ts …args`. */
export function runCli(args: readonly string[], options: CliOptions = {}): Promise<CliRun> {
  const env: NodeJS.ProcessEnv = { ...process.env, NIMBREL_ZI_VER_PORT: '0', ...options.env };
  for (const [key, value] of Object.entries(env)) if (value === undefined) delete env[key];
  return new Promise((resolve) => {
    execFile(
      process.execPath,
      ['--import', 'tsx', CLI_ENTRY, ...args],
      { cwd: REPO_ROOT, env, timeout: options.timeoutMs ?? 60_000, encoding: 'utf8' },
      (error, stdout, stderr) => {
        const code = error ? (typeof error.code === 'number' ? error.code : 1) : 0;
        resolve({ code, stdout, stderr });
      },
    );
  });
}

const scratchDirs = new Set<string>();

/**
 * A new folder under the system's temporary folder, removed when this test process exits
 * however its tests ended, so that no run leaves HQs or fixtures behind.
 */
export function scratchDir(prefix = 'nimbrel-test-'): string {
  const dir = mkdtempSync(path.join(os.tmpdir(), prefix));
  if (scratchDirs.size === 0) process.once('exit', removeScratchDirs);
  scratchDirs.add(dir);
  return dir;
}

function removeScratchDirs(): void {
  for (const dir of scratchDirs) {
    try {
      rmSync(dir, { recursive: true, force: true });
    } catch {
      // a folder that cannot be removed must not turn a passing run into a failure
    }
  }
  scratchDirs.clear();
}

export function makeTempHq(prefix = 'nimbrel-hq-'): string {
  return path.join(scratchDir(prefix), 'hq');
}

export interface JsonResponse<T = unknown> {
  status: number;
  headers: Headers;
  /** Parsed JSON, or the raw text when the body is not JSON (null when empty). */
  body: T;
  text: string;
}

export interface ApiClient {
  request<T = any>(
    method: string,
    urlPath: string,
    body?: unknown,
    headers?: Record<string, string>,
  ): Promise<JsonResponse<T>>;
  get<T = any>(urlPath: string, headers?: Record<string, string>): Promise<JsonResponse<T>>;
  post<T = any>(urlPath: string, body?: unknown, headers?: Record<string, string>): Promise<JsonResponse<T>>;
  patch<T = any>(urlPath: string, body?: unknown, headers?: Record<string, string>): Promise<JsonResponse<T>>;
  /** Raw fetch against the service with the token header added (for multipart, downloads …). */
  fetch(urlPath: string, init?: RequestInit): Promise<Response>;
}

/** A fetch wrapper that sends the token and JSON the way the UI does. */
export function apiClient(url: string, token: string | undefined): ApiClient {
  const rawFetch = (urlPath: string, init: RequestInit = {}) => {
    const headers = new Headers(init.headers);
    if (token !== undefined && !headers.has(TOKEN_HEADER)) headers.set(TOKEN_HEADER, token);
    return fetch(`${url}${urlPath}`, { ...init, headers });
  };
  const request = async <T>(method: string, urlPath: string, body?: unknown, headers: Record<string, string> = {}) => {
    const init: RequestInit = { method, headers: { accept: 'application/json', ...headers } };
    if (body !== undefined) {
      init.body = typeof body === 'string' ? body : JSON.stringify(body);
      (init.headers as Record<string, string>)['content-type'] ??= 'application/json';
    }
    const response = await rawFetch(urlPath, init);
    const text = await response.text();
    let parsed: unknown = null;
    if (text !== '') {
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = text;
      }
    }
    return { status: response.status, headers: response.headers, body: parsed as T, text };
  };
  return {
    request,
    get: (urlPath, headers) => request('GET', urlPath, undefined, headers),
    post: (urlPath, body = {}, headers) => request('POST', urlPath, body, headers),
    patch: (urlPath, body = {}, headers) => request('PATCH', urlPath, body, headers),
    fetch: rawFetch,
  };
}

export interface TestService {
  url: string;
  port: number;
  pid: number;
  token: string;
  hq: string;
  logFile: string;
  /** The JSON status that `start --json` printed. */
  status: Record<string, unknown>;
  api: ApiClient;
  /** Stops the service through the CLI and removes the temporary HQ (unless `keepHq`). */
  stop(options?: { keepHq?: boolean }): Promise<void>;
}

export interface StartOptions extends CliOptions {
  /** Use this HQ instead of a new temporary one (it is then never removed). */
  hq?: string;
  source?: string;
}

/** Starts a service through `start --json` and reads its token from the HQ. */
export async function startService(options: StartOptions = {}): Promise<TestService> {
  const hq = options.hq ?? makeTempHq();
  const args = ['start', '--hq', hq, '--host', '127.0.0.1', '--json'];
  if (options.source !== undefined) args.push('--source', options.source);
  const run = await runCli(args, options);
  if (run.code !== 0) throw new Error(`start failed (${run.code}): ${run.stderr.trim()}`);
  const status = JSON.parse(run.stdout) as { url: string; port: number; pid: number };
  const token = readFileSync(path.join(hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
  return {
    url: status.url,
    port: status.port,
    pid: status.pid,
    token,
    hq,
    logFile: path.join(hq, 'runtime', 'zi-ver.log'),
    status,
    api: apiClient(status.url, token),
    async stop(stopOptions = {}) {
      const result = await runCli(['stop', '--hq', hq, '--json'], options);
      if (result.code !== 0) throw new Error(`stop failed (${result.code}): ${result.stderr.trim()}`);
      if (options.hq === undefined && !stopOptions.keepHq) rmSync(path.dirname(hq), { recursive: true, force: true });
    },
  };
}

export interface RawResponse {
  /** Everything the server sent, as text, up to the close of the connection. */
  raw: string;
  statusLine: string;
  status: number;
  headers: Record<string, string>;
  body: string;
}

/** Sends `request` as written over a plain TCP connection and reads until the server closes it. */
export function rawHttp(port: number, request: string, timeoutMs = 3000): Promise<RawResponse> {
  return new Promise((resolve, reject) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    const chunks: Buffer[] = [];
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`no close within ${timeoutMs} ms; got: ${Buffer.concat(chunks).toString('utf8')}`));
    }, timeoutMs);
    socket.on('connect', () => socket.write(request));
    socket.on('data', (chunk: Buffer) => chunks.push(chunk));
    socket.on('error', (error) => {
      clearTimeout(timer);
      reject(error);
    });
    socket.on('close', () => {
      clearTimeout(timer);
      const raw = Buffer.concat(chunks).toString('utf8');
      const [head = '', body = ''] = raw.split('\r\n\r\n', 2);
      const [statusLine = '', ...headerLines] = head.split('\r\n');
      const headers: Record<string, string> = {};
      for (const line of headerLines) {
        const colon = line.indexOf(':');
        if (colon > 0) headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
      }
      resolve({ raw, statusLine, status: Number(statusLine.split(' ')[1]), headers, body });
    });
  });
}

/** An HTTP request with full control over headers (Host included), answered as JSON when possible. */
export function httpRequest(
  port: number,
  options: { method?: string; path: string; headers?: Record<string, string>; body?: string | Buffer },
): Promise<{ status: number; headers: http.IncomingHttpHeaders; text: string; body: unknown }> {
  return new Promise((resolve, reject) => {
    const request = http.request(
      {
        host: '127.0.0.1',
        port,
        method: options.method ?? 'GET',
        path: options.path,
        headers: { host: `127.0.0.1:${port}`, ...options.headers },
        agent: false,
      },
      (response) => {
        const chunks: Buffer[] = [];
        response.on('data', (chunk: Buffer) => chunks.push(chunk));
        response.on('end', () => {
          const text = Buffer.concat(chunks).toString('utf8');
          let body: unknown;
          try {
            body = text === '' ? null : JSON.parse(text);
          } catch {
            body = text;
          }
          resolve({ status: response.statusCode ?? 0, headers: response.headers, text, body });
        });
      },
    );
    request.on('error', reject);
    if (options.body !== undefined) request.write(options.body);
    request.end();
  });
}

/** A port nothing listens on right now (for tests that occupy it themselves). */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address() as net.AddressInfo;
      server.close(() => resolve(address.port));
    });
  });
}

/** True while `pid` names a live process (zombies included). */
export function pidAlive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (error) {
    return (error as { code?: string }).code === 'EPERM';
  }
}

/** True once `pid` has ended: gone, or a zombie nobody has reaped yet (empty command line). */
export function processGone(pid: number): boolean {
  if (!pidAlive(pid)) return true;
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8') === '';
  } catch {
    return true;
  }
}

/** Checks `predicate` every 50 ms until it holds (true) or `timeoutMs` has passed (false). */
export async function waitUntil(predicate: () => boolean, timeoutMs: number): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  while (!predicate()) {
    if (Date.now() > deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return true;
}
