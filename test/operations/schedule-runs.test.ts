/**
 * A new user's path through the real service: a daily schedule from the idea dialog's options,
 * its run executed by the echo example adapter, then the memory, the brain and the refusals.
 */
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { REPO_ROOT } from '../helpers/service.ts';
import {
  activeAdapter,
  eventually,
  expectError,
  expectOk,
  hire,
  makeFixture,
  snapshot,
  startWithFixture,
  versionHeader,
  type ApiClient,
  type TestService,
} from './support.ts';

let service: TestService;
let api: ApiClient;

before(async () => {
  service = await startWithFixture(makeFixture());
  api = service.api;
  await activeAdapter(api, 'echo', { args: [path.join(REPO_ROOT, 'examples', 'adapters', 'echo', 'echo.mjs')] });
});
after(() => service.stop());

describe('a daily schedule in the real service', () => {
  it('fires at its time, its task runs through the adapter, and memory and the brain follow', async () => {
    const writer = await hire(api, 'Digest Writer', 'echo');
    const product = expectOk(await api.post('/api/products', { name: 'Mailroom' }), 201);
    const nextRun = new Date(Date.now() + 1500).toISOString();
    const schedule = expectOk(
      await api.post('/api/ideas', {
        description: 'Write the daily digest of customer mail',
        product_id: product.id,
        preferred_assignee_employee_id: writer,
        auto_generate_spec: true,
        schedule: { cadence: 'daily', next_run_at: nextRun, end_at: null, timezone: 'Europe/Berlin' },
      }),
      201,
    );
    assert.equal(schedule.status, 'active');

    const task = await eventually(api, (snap) =>
      snap.tasks.find((entry: any) => entry.schedule_id === schedule.id && entry.status === 'reported'),
    );
    assert.equal(task.run_index, 1);
    assert.equal(task.assignee_employee_id, writer);
    assert.equal(task.scheduled_for, nextRun);
    const after = await eventually(api, (snap) => {
      const kinds = snap.memory.filter((entry: any) => entry.task_id === task.id).map((entry: any) => entry.kind);
      return kinds.includes('product-context') && snap.brain.pages.length > 1 ? snap : undefined;
    });
    const runs = after.schedules.find((entry: any) => entry.id === schedule.id);
    // Runs repeat the first one's wall-clock time to the second.
    assert.equal(Date.parse(runs.next_run_at), Math.floor(Date.parse(nextRun) / 1000) * 1000 + 86_400_000);
    assert.deepEqual(
      runs.run_history.map((run: any) => [run.task_id, run.status, run.report_path]),
      [[task.id, 'reported', `reports/${task.id}.md`]],
    );
    const page = after.brain.pages.find((entry: any) => entry.path === `brain/products/${product.id}.md`);
    assert.ok(page.source_count >= 3);
    assert.equal(after.brain.lint_status.status, 'ok');
    const summaries = after.events.map((event: any) => event.summary);
    assert.ok(summaries.includes(`Schedule ${schedule.id} created task ${task.id}`));
    const brainPage = expectOk(await api.get(`/api/brain/documents?path=${encodeURIComponent(page.path)}`));
    assert.match(brainPage.markdown, /## Sources/);
  });

  it('refuses an unknown time zone when a schedule is written or edited', async () => {
    expectError(
      await api.post('/api/ideas', {
        description: 'x',
        schedule: {
          cadence: 'daily',
          next_run_at: new Date(Date.now() + 3600_000).toISOString(),
          timezone: 'Mars/Base',
        },
      }),
      400,
      'ERR_VALIDATION',
      /"Mars\/Base" is not a known time zone/,
    );
    const [schedule] = (await snapshot(api)).schedules;
    const version = (await snapshot(api)).entity_versions.schedules;
    expectError(
      await api.patch(`/api/schedules/${schedule.id}`, { timezone: 'Nowhere/City' }, versionHeader(version)),
      400,
      'ERR_VALIDATION',
      /"Nowhere\/City" is not a known time zone/,
    );
  });
});

describe('running a schedule now', () => {
  async function weeklySchedule(description: string, autoSpec = true): Promise<any> {
    const writer = await hire(api, `Runner ${description}`, 'echo');
    return expectOk(
      await api.post('/api/ideas', {
        description,
        preferred_assignee_employee_id: writer,
        auto_generate_spec: autoSpec,
        schedule: { cadence: 'weekly', next_run_at: new Date(Date.now() + 3 * 86_400_000).toISOString() },
      }),
      201,
    );
  }

  it('makes a run at once, as a due one would be, and keeps the regular time and status', async () => {
    const schedule = await weeklySchedule('Sweep the weekly backlog');
    for (const status of ['active', 'paused']) {
      if (status === 'paused') expectOk(await api.post(`/api/schedules/${schedule.id}/action`, { action: 'pause' }));
      const ran = expectOk(await api.post(`/api/schedules/${schedule.id}/action`, { action: 'run_now' }));
      assert.equal(ran.status, status);
      assert.equal(ran.next_run_at, schedule.next_run_at, 'the next regular run stays where it was');
      const run = ran.run_history[ran.run_history.length - 1];
      const task = await eventually(api, (snap) =>
        snap.tasks.find((entry: any) => entry.id === run.task_id && entry.status === 'reported'),
      );
      assert.equal(task.schedule_id, schedule.id);
      assert.equal(task.run_index, ran.run_history.length);
      assert.ok(
        (await snapshot(api)).events.some(
          (event: any) => event.summary === `Schedule ${schedule.id} created task ${task.id}`,
        ),
      );
    }
  });

  it('refuses a schedule without a run template', async () => {
    const draft = await weeklySchedule('Plan the offsite', false);
    assert.equal(draft.status, 'draft');
    expectError(
      await api.post(`/api/schedules/${draft.id}/action`, { action: 'run_now' }),
      409,
      'ERR_ACTION_REFUSED',
      /Cannot run_now schedule/,
    );
  });
});
