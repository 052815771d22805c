/** Shared pieces for the engine suites: fake adapters, employees on them and tasks run through them. */
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  activeAdapter,
  eventually,
  expectOk,
  hire,
  snapshot,
  versionHeader,
  type ApiClient,
} from '../operations/support.ts';
import { scratchDir } from '../helpers/service.ts';

export const FAKE_ADAPTER = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fake-adapter.mjs');

export function tempDir(prefix = 'nimbrel-engine-'): string {
  return scratchDir(prefix);
}

/**
 * A bubblewrap that cannot make its namespaces, as on a machine that forbids them: a service
 * given it as `NIMBREL_BWRAP` runs its adapters without a sandbox.
 */
export function brokenBubblewrap(dir: string): string {
  const program = path.join(dir, 'broken-bwrap');
  fs.writeFileSync(program, '#!/bin/sh\necho "bwrap: No permissions to create new namespace" >&2\nexit 1\n', {
    mode: 0o755,
  });
  return program;
}

export interface FakeAdapter {
  flags?: string[];
  input_mode?: string;
  output_mode?: string;
  timeout_seconds?: number;
  /** Folders outside the HQ the fake may write in the sandbox (where it dumps what it saw). */
  writable_paths?: string[];
}

/** The folders the fake's --log and --dump files go to: the sandbox lets it write only those. */
function writtenFolders(flags: string[]): string[] | undefined {
  const folders = flags.filter((flag) => /^--(log|dump)=/.test(flag)).map((flag) => path.dirname(flag.split('=')[1]));
  return folders.length > 0 ? [...new Set(folders)] : undefined;
}

/** Registers the fake adapter as an active custom adapter and hires an employee on it. */
export async function employeeOn(api: ApiClient, id: string, adapter: FakeAdapter = {}, maxTasks = 1): Promise<string> {
  await activeAdapter(api, id, {
    args: [FAKE_ADAPTER, ...(adapter.flags ?? [])],
    input_mode: adapter.input_mode,
    output_mode: adapter.output_mode,
    timeout_seconds: adapter.timeout_seconds,
    writable_paths: adapter.writable_paths ?? writtenFolders(adapter.flags ?? []),
  });
  return hire(api, `Worker ${id}`, id, maxTasks);
}

/** A new task with its spec, edited by `patch`, then assigned to `employeeId`; returns its id. */
export async function assignTask(
  api: ApiClient,
  employeeId: string,
  patch: Record<string, unknown> = {},
  description = 'Write the release notes.\n- collect changes\n- write them up',
): Promise<string> {
  const task = expectOk(await api.post('/api/ideas', { description, auto_generate_spec: true }), 201);
  // A CEO with an adapter writes the spec in the background.
  if (task.status === 'idea') await settled(api, task.id, ['spec']);
  if (Object.keys(patch).length > 0) {
    const version = (await snapshot(api)).entity_versions.tasks;
    expectOk(await api.patch(`/api/tasks/${task.id}`, patch, versionHeader(version)));
  }
  expectOk(await api.post(`/api/tasks/${task.id}/action`, { action: 'assign', payload: { employee_id: employeeId } }));
  return task.id;
}

/** Waits until the task reaches one of `statuses`; returns it. */
export async function settled(api: ApiClient, taskId: string, statuses: string[], timeoutMs = 20_000): Promise<any> {
  return eventually(
    api,
    (snap) => snap.tasks.find((task: any) => task.id === taskId && statuses.includes(task.status)),
    timeoutMs,
  );
}

export async function patchRuntime(api: ApiClient, patch: Record<string, unknown>): Promise<void> {
  const settings = expectOk(await api.get('/api/settings'));
  expectOk(await api.patch('/api/settings/runtime', { expected_version: settings.runtime_version, patch }));
}

export function readLog(
  file: string,
): Array<{ task: string; attempt: number; mode: string; start: number; end: number }> {
  if (!fs.existsSync(file)) return [];
  return fs
    .readFileSync(file, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => JSON.parse(line));
}
