import { execFile } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const UI_ROOT = resolve(fileURLToPath(new URL('.', import.meta.url)), '../..');
export const REPO_ROOT = resolve(UI_ROOT, '..');
export const DIST = join(UI_ROOT, 'dist');

/** A TCP port that nothing listens on right now. */
export async function freePort(): Promise<number> {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => resolvePort(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

interface Status {
  running: boolean;
  pid: number | null;
  port: number;
  url: string;
  ui_url: string;
}

/** The real local runtime service in a temporary HQ, serving this UI build at `/`. */
export class RuntimeService {
  private constructor(
    readonly hq: string,
    public status: Status,
  ) {}

  /** `env` reaches the service process, for stand-ins such as the directory chooser. */
  static async start(env: Record<string, string> = {}): Promise<RuntimeService> {
    if (!existsSync(join(DIST, 'index.html'))) {
      throw new Error(`no UI build in ${DIST}: run npm run build first`);
    }
    const hq = await mkdtemp(join(tmpdir(), 'nimbrel-ui-e2e-'));
    try {
      const port = await freePort();
      await cli(['start', '--hq', hq, '--host', '127.0.0.1', '--json', '--source', DIST], {
        ...env,
        NIMBREL_ZI_VER_PORT: String(port),
      });
      const service = new RuntimeService(hq, await readStatus(hq));
      if (!service.status.running)
        throw new Error(`service did not start: ${JSON.stringify(service.status)}`);
      return service;
    } catch (error) {
      // Nobody gets a service to dispose of: stop whatever started and remove its HQ here.
      await cli(['stop', '--hq', hq, '--json']).catch(() => undefined);
      await rm(hq, { recursive: true, force: true });
      throw error;
    }
  }

  /** The UI's address on the service's own origin, with the token in the fragment. */
  get uiUrl(): string {
    return this.status.ui_url;
  }

  get origin(): string {
    return this.status.url;
  }

  get token(): string {
    return decodeURIComponent(new URL(this.status.ui_url).hash.replace(/^#token=/, ''));
  }

  /** Calls the API from the test itself, as the UI would. */
  async api(
    method: string,
    path: string,
    body?: unknown,
    headers: Record<string, string> = {},
  ): Promise<unknown> {
    const response = await fetch(`${this.origin}${path}`, {
      method,
      headers: {
        ...headers,
        'x-nimbrel-token': this.token,
        accept: 'application/json',
        ...(body === undefined ? {} : { 'content-type': 'application/json' }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await response.text();
    if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${text}`);
    return text ? JSON.parse(text) : null;
  }

  async stop(): Promise<void> {
    await cli(['stop', '--hq', this.hq, '--json']).catch(() => undefined);
  }

  /** Stops the service, makes sure the process it started has ended, and removes the HQ. */
  async dispose(): Promise<void> {
    await this.stop();
    const { pid } = this.status;
    if (pid && isRunning(pid) && commandLineOf(pid).includes(this.hq)) {
      process.kill(pid, 'SIGKILL');
    }
    await rm(this.hq, { recursive: true, force: true });
  }
}

function commandLineOf(pid: number): string {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8');
  } catch {
    return '';
  }
}

function isRunning(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

async function readStatus(hq: string): Promise<Status> {
  const { stdout } = await cli(['status', '--hq', hq, '--json']);
  return JSON.parse(stdout) as Status;
}

function cli(args: string[], env: Record<string, string> = {}) {
  return run(process.execPath, ['--import', 'tsx', 'src/cli.ts', ...args], {
    cwd: REPO_ROOT,
    env: { ...process.env, ...env },
    timeout: 30_000,
  });
}
