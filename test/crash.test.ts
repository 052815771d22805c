import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import Database from 'better-sqlite3';
import { apiClient, runCli, startService, type ApiClient } from './helpers/service';

const WRITERS = 6;

interface Counts {
  tasks: number;
  events: number;
  tasksVersion: number;
  ids: Set<string>;
}

async function readCounts(api: ApiClient): Promise<Counts> {
  const snapshot = await api.get('/api/snapshot');
  assert.equal(snapshot.status, 200, snapshot.text);
  const { counts, entity_versions: versions, tasks } = snapshot.body;
  assert.equal(tasks.length, counts.tasks, 'the snapshot lists every task');
  return {
    tasks: counts.tasks,
    events: counts.events,
    tasksVersion: versions.tasks,
    ids: new Set(tasks.map((task: { id: string }) => task.id)),
  };
}

test('a service killed with SIGKILL in the middle of writes starts again with nothing lost or torn', async () => {
  const service = await startService();
  let stopped = false;
  try {
    const before = await readCounts(service.api);
    const acknowledged: string[] = [];
    let failures = 0;

    // Writers post ideas back to back until the service disappears under them.
    const writer = async (n: number) => {
      for (let i = 0; ; i += 1) {
        try {
          const response = await service.api.post('/api/ideas', {
            description: `Crash test idea ${n}-${i}`,
            auto_generate_spec: false,
          });
          if (response.status >= 200 && response.status < 300) acknowledged.push(response.body.id);
          else failures += 1;
        } catch {
          return; // connection refused or reset: the service is gone
        }
      }
    };
    const writers = Array.from({ length: WRITERS }, (_, n) => writer(n));
    while (acknowledged.length < 150) await new Promise((resolve) => setTimeout(resolve, 5));
    process.kill(service.pid, 'SIGKILL');
    await Promise.all(writers);
    assert.equal(failures, 0, 'no write was refused while the service ran');

    const restart = await runCli(['start', '--hq', service.hq, '--json']);
    assert.equal(restart.code, 0, restart.stderr);
    const { pid, url } = JSON.parse(restart.stdout);
    assert.notEqual(pid, service.pid);
    const token = readFileSync(path.join(service.hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
    const api = apiClient(url, token);

    const after = await readCounts(api);
    for (const id of acknowledged) assert.ok(after.ids.has(id), `acknowledged ${id} survived`);
    const created = after.tasks - before.tasks;
    assert.ok(created >= acknowledged.length);
    // Each idea raises the tasks version once and appends one event in the same transaction as
    // the task itself: a torn write would leave these out of step.
    assert.equal(after.tasksVersion - before.tasksVersion, created, 'tasks version matches the tasks written');
    assert.equal(after.events - before.events, created, 'one event per task written');

    const more = await api.post('/api/ideas', { description: 'Written after the crash', auto_generate_spec: false });
    assert.equal(more.status, 201, more.text);
    assert.ok(!after.ids.has(more.body.id), 'new ids do not collide with ids from before the crash');

    const stop = await runCli(['stop', '--hq', service.hq]);
    assert.equal(stop.code, 0, stop.stderr);
    stopped = true;
    const db = new Database(path.join(service.hq, 'state', 'workspace.sqlite'), { readonly: true });
    try {
      assert.equal(db.pragma('integrity_check', { simple: true }), 'ok');
    } finally {
      db.close();
    }
  } finally {
    if (!stopped) await runCli(['stop', '--hq', service.hq]);
    await service.stop();
  }
});
