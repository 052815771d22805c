/** Shared pieces for the workspace operation suites: a real service per file and small helpers. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startService, type ApiClient, type JsonResponse, type TestService, scratchDir } from '../helpers/service.ts';

export type { ApiClient, TestService };

export interface Fixture {
  dir: string;
  binDir: string;
  chooserMode: (mode: 'ok' | 'cancel' | 'no-display' | 'not-a-dir') => void;
  chosenDir: string;
}

/**
 * A temporary folder with stand-in programs: `codex` passes its health check,
 * `hermes` fails it, `slowtool` outlives the check timeout, and `chooser` plays
 * zenity's directory chooser in the mode written to its mode file.
 */
export function makeFixture(): Fixture {
  const dir = scratchDir('nimbrel-fixture-');
  const binDir = path.join(dir, 'bin');
  const chosenDir = path.join(dir, 'chosen folder');
  fs.mkdirSync(binDir);
  fs.mkdirSync(chosenDir);
  const script = (name: string, body: string): void => {
    fs.writeFileSync(path.join(binDir, name), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  };
  script('codex', 'echo "codex-cli 1.2.3"');
  script('hermes', 'echo "hermes: missing API key" >&2\nexit 3');
  script('slowtool', 'sleep 30');
  const modeFile = path.join(dir, 'chooser-mode');
  fs.writeFileSync(modeFile, 'ok');
  script(
    'chooser',
    [
      `mode=$(cat '${modeFile}')`,
      `case "$mode" in`,
      `  ok) printf '%s\\n' '${chosenDir}' ;;`,
      `  cancel) exit 1 ;;`,
      `  no-display) echo "(zenity:1): Gtk-WARNING **: cannot open display: " >&2; exit 1 ;;`,
      `  not-a-dir) echo 'relative/path' ;;`,
      `esac`,
    ].join('\n'),
  );
  return {
    dir,
    binDir,
    chosenDir,
    chooserMode: (mode) => fs.writeFileSync(modeFile, mode),
  };
}

/** Starts a service whose PATH sees the fixture's programs and whose chooser is the fixture's. */
export async function startWithFixture(fixture: Fixture, env: Record<string, string> = {}): Promise<TestService> {
  return startService({
    env: {
      PATH: `${fixture.binDir}${path.delimiter}${process.env.PATH ?? ''}`,
      NIMBREL_DIRECTORY_CHOOSER: path.join(fixture.binDir, 'chooser'),
      NIMBREL_CHECK_TIMEOUT_MS: '1500',
      ...env,
    },
  });
}

export function versionHeader(version: number): Record<string, string> {
  return { 'x-nimbrel-expected-version': String(version) };
}

export async function snapshot(api: ApiClient): Promise<any> {
  const response = await api.get('/api/snapshot');
  assert.equal(response.status, 200, response.text);
  return response.body;
}

export function expectOk<T = any>(response: JsonResponse<T>, status = 200): T {
  assert.equal(response.status, status, `expected ${status}, got ${response.status}: ${response.text}`);
  return response.body;
}

export function expectError(response: JsonResponse, status: number, code: string, message?: RegExp): void {
  assert.equal(response.status, status, `expected ${status}, got ${response.status}: ${response.text}`);
  const body = response.body as { error?: { code?: string; message?: string } };
  assert.equal(body.error?.code, code, response.text);
  assert.ok(body.error?.message, 'the error carries a message');
  if (message) assert.match(body.error.message, message);
}

/** Creates an active adapter (a command that passes its health check) for employees to use. */
export async function activeAdapter(
  api: ApiClient,
  id: string,
  program: {
    args?: string[];
    input_mode?: string;
    output_mode?: string;
    timeout_seconds?: number;
    writable_paths?: string[];
  } = {},
): Promise<void> {
  const settings = expectOk(await api.get('/api/settings'));
  expectOk(
    await api.post(
      '/api/settings/adapters',
      {
        id,
        command: process.execPath,
        args: program.args ?? ['run.js'],
        healthcheck: { command: process.execPath, args: ['--version'] },
        capabilities: ['write_report'],
        timeout_seconds: program.timeout_seconds ?? 600,
        protocol: {
          kind: 'velmora.adapter.protocol.v1',
          executor: 'command',
          input_mode: program.input_mode ?? 'request_file',
          output_mode: program.output_mode ?? 'stdout_json',
          stdout_stream: 'log',
          stderr_stream: 'log',
        },
        ...(program.writable_paths ? { writable_paths: program.writable_paths } : {}),
      },
      versionHeader(settings.adapter_version),
    ),
    201,
  );
  const after = expectOk(await api.get('/api/settings'));
  expectOk(await api.patch(`/api/settings/adapters/${id}`, { status: 'active' }, versionHeader(after.adapter_version)));
}

/** Hires an employee on an adapter; returns the employee's id. */
export async function hire(api: ApiClient, name: string, adapterId: string, maxTasks = 1): Promise<string> {
  const employee = expectOk(
    await api.post('/api/employees', {
      name,
      adapter_id: adapterId,
      role_template: 'developer',
      max_concurrent_tasks: maxTasks,
    }),
    201,
  );
  return employee.id;
}

/** Waits until `check` returns a value (not undefined), polling the snapshot; fails after `timeoutMs`. */
export async function eventually<T>(
  api: ApiClient,
  check: (snap: any) => T | undefined,
  timeoutMs = 15_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const snap = await snapshot(api);
    const value = check(snap);
    if (value !== undefined && value !== false) return value;
    if (Date.now() > deadline) throw new Error(`condition not met within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
}

export async function setPaused(api: ApiClient, paused: boolean): Promise<void> {
  const response = await api.post('/api/runtime/action', { action: paused ? 'pause' : 'resume', payload: {} });
  if (response.status !== 200 && !/already paused|not paused/.test(response.text)) expectOk(response);
}
