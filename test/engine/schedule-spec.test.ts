/** A schedule's run template written by the CEO agent through its adapter, in the real service. */
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  activeAdapter,
  eventually,
  expectOk,
  makeFixture,
  snapshot,
  startWithFixture,
  versionHeader,
  type ApiClient,
  type TestService,
} from '../operations/support.ts';
import { FAKE_ADAPTER } from './support.ts';

let service: TestService;
let api: ApiClient;

async function ceoOn(adapterId: string, behave: string): Promise<void> {
  await activeAdapter(api, adapterId, { args: [FAKE_ADAPTER, `--behave=${behave}`] });
  const version = (await snapshot(api)).entity_versions.employees;
  expectOk(await api.patch('/api/employees/ceo-agent', { adapter_id: adapterId }, versionHeader(version)));
}

async function scheduleIdea(description: string): Promise<any> {
  return expectOk(
    await api.post('/api/ideas', {
      description,
      auto_generate_spec: true,
      schedule: { cadence: 'weekly', next_run_at: new Date(Date.now() + 86_400_000).toISOString(), timezone: 'UTC' },
    }),
    201,
  );
}

before(async () => {
  service = await startWithFixture(makeFixture());
  api = service.api;
});
after(() => service.stop());

describe("a schedule's template by the CEO agent", () => {
  it('waits in specifying, then becomes active with the CEO answer as its template', async () => {
    await ceoOn('ceo-spec', 'spec');
    const schedule = await scheduleIdea('Review the open pull requests every week');
    assert.equal(schedule.status, 'specifying');
    const done = await eventually(api, (snap) =>
      snap.schedules.find((entry: any) => entry.id === schedule.id && entry.status !== 'specifying'),
    );
    assert.equal(done.status, 'active');
    assert.equal(done.template_version, 1);
    assert.equal(done.task_template.goal, `Goal from the CEO for ${schedule.id}`);
    assert.deepEqual(done.task_template.scope, ['first CEO item', 'second CEO item']);
  });

  it('ends in spec_failed with the reason when the answer holds no spec', async () => {
    await ceoOn('ceo-nospec', 'bad-spec');
    const schedule = await scheduleIdea('Tidy the backlog every week');
    const done = await eventually(api, (snap) =>
      snap.schedules.find((entry: any) => entry.id === schedule.id && entry.status !== 'specifying'),
    );
    assert.equal(done.status, 'spec_failed');
    assert.match(
      done.spec_error,
      /^CEO Agent failed to generate a valid spec patch\. the answer carries no spec object/,
    );
    assert.equal(done.task_template, null);
  });
});
