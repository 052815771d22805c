import { chmod, mkdir, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import type { RuntimeService } from './service';

/** A definition of a command adapter whose health check runs `node` with the given arguments. */
export function nodeAdapter(id: string, healthcheckArgs: string[]) {
  return {
    id,
    command: 'node',
    args: [],
    healthcheck: { command: 'node', args: healthcheckArgs },
    capabilities: ['write_report'],
    timeout_seconds: 60,
    protocol: {
      kind: 'velmora.adapter.protocol.v1',
      executor: 'command',
      input_mode: 'request_file',
      output_mode: 'stdout_json',
      stdout_stream: 'log',
      stderr_stream: 'log',
    },
  };
}

/** Registers a custom adapter through the API and enables it, as a person would on the adapters tab. */
export async function addActiveAdapter(service: RuntimeService, id: string): Promise<void> {
  await service.api(
    'POST',
    '/api/settings/adapters',
    nodeAdapter(id, ['--version']),
    await adapterVersion(service),
  );
  await service.api(
    'PATCH',
    `/api/settings/adapters/${id}`,
    { status: 'active' },
    await adapterVersion(service),
  );
}

async function adapterVersion(service: RuntimeService): Promise<Record<string, string>> {
  const settings = (await service.api('GET', '/api/settings')) as { adapter_version: number };
  return { 'x-nimbrel-expected-version': String(settings.adapter_version) };
}

/** Writes a document into the HQ's document folders, where the service's own writers put them. */
export async function writeHqFile(service: RuntimeService, relative: string, content: string): Promise<void> {
  const file = join(service.hq, relative);
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, content);
}

/** Writes an executable shell script standing in for a program the service starts; returns its path. */
export async function writeProgram(folder: string, name: string, script: string): Promise<string> {
  const file = join(folder, name);
  await writeFile(file, `#!/bin/sh\n${script}\n`);
  await chmod(file, 0o755);
  return file;
}
