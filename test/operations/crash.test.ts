import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import Database from 'better-sqlite3';
import { pidAlive, startService, waitUntil, type TestService } from '../helpers/service.ts';
import { expectOk, snapshot, versionHeader } from './support.ts';

let service: TestService | undefined;

after(async () => {
  await service?.stop();
  if (service) fs.rmSync(path.dirname(service.hq), { recursive: true, force: true });
});

describe('a service killed in the middle of writes', () => {
  it('starts again with every change either fully there or fully absent', async () => {
    const first = await startService();
    service = first;
    const { api } = first;
    let stop = false;
    const writers = Array.from({ length: 4 }, async (_, writer) => {
      let count = 0;
      while (!stop) {
        try {
          const created = await api.post('/api/tasks', {
            title: `Writer ${writer} task ${count}`,
            description: 'x'.repeat(2000),
          });
          if (created.status === 201) {
            await api.patch(`/api/tasks/${created.body.id}`, { goal: 'changed' });
          }
        } catch {
          return count;
        }
        count += 1;
      }
      return count;
    });
    await new Promise((resolve) => setTimeout(resolve, 700));
    process.kill(first.pid, 'SIGKILL');
    stop = true;
    await Promise.all(writers);
    assert.ok(await waitUntil(() => !pidAlive(first.pid), 5000), 'the killed service is gone');

    const db = new Database(path.join(first.hq, 'state', 'workspace.sqlite'));
    try {
      assert.equal(db.pragma('integrity_check', { simple: true }), 'ok');
      const one = (sql: string) => db.prepare(sql).pluck().get() as number;
      const tasks = one("SELECT COUNT(*) FROM records WHERE collection = 'tasks'");
      const created = one("SELECT COUNT(*) FROM events WHERE json_extract(data, '$.type') = 'task.created'");
      const updated = one("SELECT COUNT(*) FROM events WHERE json_extract(data, '$.type') = 'task.updated'");
      const version = one("SELECT version FROM versions WHERE collection = 'tasks'");
      assert.ok(tasks > 0, 'some writes happened before the kill');
      assert.equal(created, tasks, 'every stored task has its event and no event lacks its task');
      assert.equal(version, 1 + created + updated, 'the version rose exactly once per stored change');
      assert.equal(one('SELECT COUNT(*) FROM records WHERE NOT json_valid(data)'), 0);
    } finally {
      db.close();
    }

    service = await startService({ hq: first.hq });
    const snap = await snapshot(service.api);
    assert.ok(snap.tasks.length > 0);
    const task = expectOk(await service.api.post('/api/tasks', { title: 'After the crash' }), 201);
    expectOk(
      await service.api.patch(
        `/api/tasks/${task.id}`,
        { goal: 'works' },
        versionHeader(snap.entity_versions.tasks + 1),
      ),
    );
  });
});
