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
