import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startService } from '../helpers/service.ts';
import { activeAdapter, expectOk, snapshot, versionHeader, type ApiClient, type TestService } from './support.ts';

let service: TestService;
let api: ApiClient;

before(async () => {
  service = await startService();
  api = service.api;
  await activeAdapter(api, 'worker');
});

after(async () => {
  await service?.stop();
});

const PARALLEL = 8;

/** Sends `PARALLEL` edits at once with the same expected version; returns the statuses and bodies. */
async function race(send: (index: number) => Promise<{ status: number; body: any }>) {
  const responses = await Promise.all(Array.from({ length: PARALLEL }, (_, index) => send(index)));
  const winners = responses.filter((response) => response.status === 200 || response.status === 201);
  const losers = responses.filter((response) => response.status === 409);
  return { responses, winners, losers };
}

function assertOneWinner(result: Awaited<ReturnType<typeof race>>, expected: number, current: number, name: string) {
  assert.equal(result.winners.length, 1, `exactly one ${name} edit wins`);
  assert.equal(result.losers.length, PARALLEL - 1, `the other ${name} edits are refused`);
  for (const loser of result.losers) {
    assert.equal(loser.body.error.code, 'ERR_VERSION_CONFLICT');
    assert.match(loser.body.error.message, new RegExp(`expected ${expected}, current ${current}`));
  }
}

describe('parallel edits with the same expected version', () => {
  it('let exactly one task edit through and leave the others without effect', async () => {
    const task = expectOk(await api.post('/api/tasks', { title: 'Original title' }), 201);
    const version = (await snapshot(api)).entity_versions.tasks;
    const result = await race((index) =>
      api.patch(`/api/tasks/${task.id}`, { title: `Title from editor ${index}` }, versionHeader(version)),
    );
    assertOneWinner(result, version, version + 1, 'task');
    const snap = await snapshot(api);
    assert.equal(snap.entity_versions.tasks, version + 1, 'the version rose once');
    assert.equal(snap.tasks.find((entry: any) => entry.id === task.id).title, result.winners[0].body.title);
    assert.equal(snap.events.filter((event: any) => event.summary === `Updated task ${task.id}`).length, 1);
  });

  const collections: Array<[string, () => Promise<string>, (id: string, index: number) => Record<string, unknown>]> = [
    [
      'employees',
      async () => {
        const body = {
          name: `Racer ${Date.now()}`,
          department_id: 'ceo-office',
          adapter_id: 'worker',
          role_template: 'developer',
          role: 'developer',
          prompt: '',
          max_concurrent_tasks: 1,
        };
        return expectOk(await api.post('/api/employees', body), 201).id;
      },
      (_id, index) => ({ max_concurrent_tasks: index + 1 }),
    ],
    [
      'products',
      async () =>
        expectOk(await api.post('/api/products', { name: `Racing product ${Date.now()}`, asset_uri: '' }), 201).id,
      (_id, index) => ({ name: `Product ${index}` }),
    ],
    [
      'schedules',
      async () =>
        expectOk(
          await api.post('/api/ideas', {
            description: 'Racing schedule',
            auto_generate_spec: false,
            schedule: { cadence: 'daily', next_run_at: '2032-01-01T00:00:00Z', end_at: null, timezone: 'UTC' },
          }),
          201,
        ).id,
      (_id, index) => ({ name: `Schedule ${index}` }),
    ],
  ];
  for (const [collection, create, body] of collections) {
    it(`let exactly one ${collection} edit through`, async () => {
      const id = await create();
      const version = (await snapshot(api)).entity_versions[collection];
      const result = await race((index) =>
        api.patch(`/api/${collection}/${id}`, body(id, index), versionHeader(version)),
      );
      assertOneWinner(result, version, version + 1, collection);
      assert.equal((await snapshot(api)).entity_versions[collection], version + 1);
    });
  }

  it('let exactly one runtime settings change through', async () => {
    const settings = expectOk(await api.get('/api/settings'));
    const version = settings.runtime_version;
    const result = await race((index) =>
      api.patch('/api/settings/runtime', { expected_version: version, patch: { max_parallel_tasks: index + 1 } }),
    );
    assertOneWinner(result, version, version + 1, 'runtime settings');
    const after = expectOk(await api.get('/api/settings'));
    assert.equal(after.runtime_version, version + 1);
    assert.equal(after.runtime_config.max_parallel_tasks, result.winners[0].body.max_parallel_tasks);
  });

  it('let exactly one adapter creation through under the same adapter version', async () => {
    const version = expectOk(await api.get('/api/settings')).adapter_version;
    const result = await race((index) =>
      api.post(
        '/api/settings/adapters',
        { id: `racer-${index}`, command: 'true', args: [], healthcheck: null, capabilities: [], timeout_seconds: 60 },
        versionHeader(version),
      ),
    );
    assertOneWinner(result, version, version + 1, 'adapter');
    const after = expectOk(await api.get('/api/settings'));
    assert.equal(after.adapters.filter((adapter: any) => adapter.id.startsWith('racer-')).length, 1);
    assert.equal(result.winners[0].body.status, 'disabled');
  });

  it('let exactly one adapter enable through even though each runs a health check first', async () => {
    const settings = expectOk(await api.get('/api/settings'));
    const version = settings.adapter_version;
    expectOk(
      await api.post(
        '/api/settings/adapters',
        {
          id: 'slow-enable',
          command: process.execPath,
          args: [],
          healthcheck: { command: process.execPath, args: ['--version'] },
          capabilities: [],
          timeout_seconds: 60,
        },
        versionHeader(version),
      ),
      201,
    );
    const result = await race(() =>
      api.patch('/api/settings/adapters/slow-enable', { status: 'active' }, versionHeader(version + 1)),
    );
    assertOneWinner(result, version + 1, version + 2, 'adapter status');
  });

  it('accept an edit without a version header, and refuse a malformed one', async () => {
    const task = expectOk(await api.post('/api/tasks', { title: 'Unversioned' }), 201);
    expectOk(await api.patch(`/api/tasks/${task.id}`, { title: 'Still fine' }));
    const response = await api.patch(
      `/api/tasks/${task.id}`,
      { title: 'x' },
      { 'x-nimbrel-expected-version': 'seven' },
    );
    assert.equal(response.status, 400);
    assert.equal(response.body.error.code, 'ERR_VALIDATION');
  });
});
