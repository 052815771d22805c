/**
 * The engine on its own, with an injected clock and process runner: time moves without waiting,
 * and the "adapter" is a process that never ends until it is stopped.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, it } from 'node:test';
import { Engine } from '../../src/engine/engine.ts';
import type { ProcessEnd, ProcessOutcome, ProcessRunner, ProcessSpec } from '../../src/engine/process-runner.ts';
import { openStore, type Adapter, type Employee, type Task } from '../../src/store/index.ts';
import type { Workspace } from '../../src/workspace/context.ts';
import { DocumentIndex } from '../../src/workspace/documents/index.ts';
import { insertTask } from '../../src/workspace/tasks/index.ts';
import { scratchDir } from '../helpers/service.ts';

const hq = path.join(scratchDir('nimbrel-heartbeat-'), 'hq');
const store = openStore(hq);
const workspace: Workspace = { hq, store };
after(() => {
  store.close();
  fs.rmSync(path.dirname(hq), { recursive: true, force: true });
});

/** A runner whose processes run until stopped, remembering what each was started with. */
function neverEnding(): { runner: ProcessRunner; specs: ProcessSpec[] } {
  const specs: ProcessSpec[] = [];
  let pid = 1_000_000;
  const runner: ProcessRunner = (spec) => {
    specs.push(spec);
    let end: (outcome: ProcessOutcome) => void = () => undefined;
    const done = new Promise<ProcessOutcome>((resolve) => (end = resolve));
    const finish = (kind: ProcessEnd) =>
      end({ end: kind, stdout: '', stdoutBytes: 0, stderrTail: '', startedAt: 0, endedAt: 0 });
    return { pid: (pid += 1), done, stop: () => finish({ kind: 'stopped' }) };
  };
  return { runner, specs };
}

const tick = () => new Promise((resolve) => setImmediate(resolve));
const task = (id: string) => store.get<Task>('tasks', id)!;

it('beats without moving the tasks version, and keeps a live run through a gap longer than the stale limit', async () => {
  const now = { value: Date.parse('2026-05-01T09:00:00Z') };
  const { runner, specs } = neverEnding();
  const engine = new Engine({
    workspace,
    documents: new DocumentIndex(hq),
    clock: { now: () => now.value },
    runner,
    secrets: ['the-token'],
  });
  const stamp = new Date().toISOString();
  const adapter: Adapter = {
    id: 'fake',
    command: '/bin/false',
    args: [],
    status: 'active',
    capabilities: [],
    healthcheck: null,
    timeout_seconds: 600,
    protocol: {
      kind: 'velmora.adapter.protocol.v1',
      executor: 'command',
      input_mode: 'stdin_json',
      output_mode: 'stdout_json',
      stdout_stream: 'log',
      stderr_stream: 'log',
    },
    preset_id: null,
    created_at: stamp,
    updated_at: stamp,
  };
  store.change('adapters', adapter, null, { create: true });
  const ceo = store.get<Employee>('employees', 'ceo-agent')!;
  const onFake: Employee = { ...ceo, adapter_id: 'fake' };
  store.change('employees', onFake, null);
  const created = insertTask(workspace, {
    title: 'Watch me',
    description: 'A run that never ends',
    product_id: null,
    assignee_employee_id: 'ceo-agent',
    status: 'assigned',
  });

  engine.start();
  await tick();
  assert.equal(task(created.id).status, 'running');
  assert.equal(specs.length, 1);
  assert.ok(!JSON.stringify(specs[0]).includes('the-token'));

  const version = store.version('tasks');
  for (let beat = 0; beat < 3; beat += 1) {
    now.value += 30_000; // one heartbeat interval, well within the 120 s before a beat is stale
    engine.wake();
    await tick();
  }
  assert.equal(store.version('tasks'), version, 'heartbeats leave the tasks version alone');
  assert.equal(task(created.id).status, 'running');

  // A suspended laptop: the wall clock jumps past the stale limit while the process lives on.
  now.value += 10 * 60_000;
  engine.wake();
  await tick();
  await tick();
  await tick();
  const kept = task(created.id);
  assert.equal(kept.status, 'running', 'the live run is kept');
  assert.equal(kept.attempt_count, 1);
  assert.equal(kept.failure_reason ?? '', '');
  assert.equal(specs.length, 1, 'nothing was started again');
  engine.stop();
});
