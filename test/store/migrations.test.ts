/**
 * A database written by an older service: its events get the time index, its queued tasks a
 * queue time, and the periodic reports read a period's events through that index.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, describe, it } from 'node:test';
import { writeDueReports } from '../../src/engine/periodic/write-due.ts';
import { openStore, type Task } from '../../src/store/index.ts';
import { EVENT_TIME } from '../../src/store/migrations.ts';
import type { Workspace } from '../../src/workspace/context.ts';
import { buildTask } from '../../src/workspace/tasks/factory.ts';
import { insertTask } from '../../src/workspace/tasks/index.ts';

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-migrations-'));
after(() => fs.rmSync(root, { recursive: true, force: true }));

const OLD_STAMP = '2026-01-05T10:00:00.000Z';

/** An HQ whose database looks as an older service left it: no index, no queue times, version 0. */
function olderHq(name: string): { hq: string; tasks: Record<string, string> } {
  const hq = path.join(root, name);
  const store = openStore(hq);
  const workspace: Workspace = { hq, store };
  const tasks: Record<string, string> = {};
  for (const status of ['assigned', 'running', 'spec'] as const) {
    tasks[status] = insertTask(workspace, {
      title: status,
      description: '',
      product_id: null,
      assignee_employee_id: 'ceo-agent',
      status,
    }).id;
  }
  store.db.exec(`
    DROP INDEX IF EXISTS events_by_time;
    UPDATE records SET data = json_set(json_remove(data, '$.queued_at', '$.spec_error'), '$.updated_at', '${OLD_STAMP}')
      WHERE collection = 'tasks';
    PRAGMA user_version = 0;`);
  store.close();
  return { hq, tasks };
}

describe('opening a database of an older service', () => {
  it('gives every task a spec_error of null', () => {
    const { hq, tasks } = olderHq('spec-error');
    const store = openStore(hq);
    try {
      for (const id of Object.values(tasks)) assert.equal(store.get<Task>('tasks', id)?.spec_error, null);
    } finally {
      store.close();
    }
  });

  it('gives its queued and running tasks their last change as queue time, and leaves the rest', () => {
    const { hq, tasks } = olderHq('queue');
    const store = openStore(hq);
    try {
      const queuedAt = (id: string) => store.get<Task>('tasks', id)?.queued_at;
      assert.equal(queuedAt(tasks.assigned), OLD_STAMP);
      assert.equal(queuedAt(tasks.running), OLD_STAMP);
      assert.equal(queuedAt(tasks.spec), undefined);
      assert.equal(store.db.pragma('user_version', { simple: true }), 3);
    } finally {
      store.close();
    }
  });

  it('reads events by time through the new index', () => {
    const { hq } = olderHq('index');
    const store = openStore(hq);
    try {
      const plan = store.db
        .prepare(`EXPLAIN QUERY PLAN SELECT data FROM events WHERE ${EVENT_TIME} >= ? AND ${EVENT_TIME} < ?`)
        .all('a', 'b') as Array<{ detail: string }>;
      assert.ok(
        plan.some((row) => row.detail.includes('USING INDEX events_by_time')),
        JSON.stringify(plan),
      );
    } finally {
      store.close();
    }
  });
});

describe('the dispatch queue time', () => {
  const hq = path.join(root, 'queue-time');
  const store = openStore(hq);
  const workspace: Workspace = { hq, store };
  after(() => store.close());
  const save = (task: Task, changes: Partial<Task>): Task => {
    store.change('tasks', { ...task, ...changes }, null);
    return store.get<Task>('tasks', task.id)!;
  };

  it('is stamped when a task joins the queue and kept by edits and retries', async () => {
    const task = insertTask(workspace, {
      title: 't',
      description: '',
      product_id: null,
      assignee_employee_id: 'ceo-agent',
      status: 'spec',
    });
    assert.equal(store.get<Task>('tasks', task.id)!.queued_at, undefined, 'not queued yet');
    const assigned = save(task, { status: 'assigned' });
    const first = assigned.queued_at!;
    assert.ok(first);
    await new Promise((resolve) => setTimeout(resolve, 5));
    const edited = save(assigned, { goal: 'changed', updated_at: new Date().toISOString() });
    assert.equal(edited.queued_at, first, 'an edit keeps the place');
    const retried = save(save(edited, { status: 'running' }), { status: 'assigned' });
    assert.equal(retried.queued_at, first, 'a retry keeps the place');
    const requeued = save(save(retried, { status: 'blocked' }), { status: 'assigned' });
    assert.ok(requeued.queued_at! > first, 'queued again after a block, at the back');
  });

  it('is stamped on a task created already assigned', () => {
    const task = insertTask(workspace, {
      title: 't',
      description: '',
      product_id: null,
      assignee_employee_id: 'ceo-agent',
      status: 'assigned',
    });
    assert.ok(store.get<Task>('tasks', task.id)!.queued_at);
  });
});

describe('the periodic reports', () => {
  it('count exactly the events stamped inside the period', () => {
    const hq = path.join(root, 'periodic');
    const store = openStore(hq);
    const workspace: Workspace = { hq, store };
    try {
      const created = (id: string, timestamp: string) =>
        store.appendEvent({ type: 'task.created', entity_type: 'task', entity_id: id, summary: '', timestamp });
      for (let day = 1; day <= 20; day += 1)
        created(`task-x${day}`, `2026-03-${String(day).padStart(2, '0')}T12:00:00.000Z`);
      created('task-edge-start', '2026-03-10T00:00:00.000Z');
      created('task-edge-end', '2026-03-11T00:00:00.000Z');
      created('task-no-millis', '2026-03-10T23:59:59Z');
      for (const id of ['task-x10', 'task-edge-start', 'task-no-millis', 'task-edge-end']) {
        const task = buildTask(workspace, id, {
          title: id,
          description: '',
          product_id: null,
          assignee_employee_id: 'ceo-agent',
        });
        store.change('tasks', task, null, { create: true });
      }
      store.setMeta('periodic_report_daily', '2026-03-09');
      store.setMeta('periodic_report_weekly', '2026-W53');
      store.setMeta('periodic_report_monthly', '2026-12');
      const written = writeDueReports(workspace, new Date('2026-03-11T06:00:00.000Z'), 'UTC');
      assert.deepEqual(written, ['dashboards/2026-03-10-daily-report.md']);
      const report = fs.readFileSync(path.join(hq, written[0]!), 'utf8');
      assert.match(report, /^- Tasks created: 3$/m, report);
    } finally {
      store.close();
    }
  });
});
