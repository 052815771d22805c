import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { eventually, expectError, expectOk, snapshot, versionHeader } from './support.ts';

// This machine's HQ has no directory chooser installed.
const env = { NIMBREL_DIRECTORY_CHOOSER: '/nonexistent/zenity' };

const SNAPSHOT_FIELDS = [
  'generated_at',
  'runtime',
  'counts',
  'entity_versions',
  'tasks',
  'schedules',
  'confirmations',
  'events',
  'employees',
  'products',
  'departments',
  'workflows',
  'adapters',
  'reports',
  'dashboards',
  'memory',
  'brain',
];
const BOARD_FIELDS = [
  'generated_at',
  'runtime',
  'counts',
  'entity_versions',
  'tasks',
  'schedules',
  'confirmations',
  'reports',
];

describe('a new HQ', () => {
  let service: TestService;
  before(async () => {
    service = await startService({ env });
  });
  after(async () => {
    await service?.stop();
    // The restarted service was given the HQ explicitly, so its folder is ours to remove.
    if (service) fs.rmSync(path.dirname(service.hq), { recursive: true, force: true });
  });

  it('starts as a working firm with the CEO agent, its office, a workflow and every snapshot field', async () => {
    const snap = await snapshot(service.api);
    assert.deepEqual(Object.keys(snap).sort(), [...SNAPSHOT_FIELDS].sort());
    assert.equal(snap.runtime.alive, true);
    const ceo = snap.employees.find((employee: any) => employee.id === 'ceo-agent');
    assert.equal(ceo.status, 'active');
    assert.equal(ceo.is_system, true);
    assert.equal(ceo.deletable, false);
    assert.equal(ceo.department_id, 'ceo-office');
    assert.ok(snap.departments.some((department: any) => department.id === 'ceo-office'));
    assert.equal(snap.workflows.length, 1);
    assert.ok(snap.workflows[0].id);
    for (const collection of ['tasks', 'schedules', 'employees', 'products']) {
      assert.ok(snap.entity_versions[collection] >= 1, `${collection} starts with a non-zero version`);
    }
    assert.equal(snap.counts.active_employees, 1);
    assert.equal(snap.counts.running_tasks, 0);
    assert.equal(snap.brain.lint_status.status, 'ok');
    assert.ok(Array.isArray(snap.brain.pages));
    assert.ok(snap.events.some((event: any) => event.summary === 'Created employee ceo-agent'));
  });

  it('answers the board with exactly the board fields', async () => {
    const board = expectOk(await service.api.get('/api/board'));
    assert.deepEqual(Object.keys(board).sort(), [...BOARD_FIELDS].sort());
  });

  it('offers the three adapter presets and default runtime settings', async () => {
    const settings = expectOk(await service.api.get('/api/settings'));
    assert.deepEqual(
      settings.adapter_presets.map((preset: any) => preset.id),
      ['claude-code', 'codex', 'hermes'],
    );
    for (const preset of settings.adapter_presets) {
      assert.ok(['missing', 'ready', 'check_failed', 'contract_missing'].includes(preset.status), preset.status);
    }
    const config = settings.runtime_config;
    assert.ok(config.stale_heartbeat_seconds > config.heartbeat_interval_seconds);
    assert.equal(config.daily_budget_usd, null);
    assert.ok(settings.runtime_version >= 1);
    assert.ok(settings.adapter_version >= 1);
  });

  it('says the directory chooser is unavailable when it is not installed', async () => {
    expectError(
      await service.api.post('/api/select-directory', {}),
      409,
      'ERR_UNAVAILABLE',
      /unavailable.*not installed/,
    );
  });

  it('lets a person run the first flows: an idea to an assignment, a product, and a first employee', async () => {
    const api = service.api;
    const idea = expectOk(
      await api.post('/api/ideas', {
        description: 'Write the onboarding checklist.\n- accounts\n- laptop',
        product_id: null,
        preferred_assignee_employee_id: null,
        attachments: [],
        auto_generate_spec: false,
      }),
      201,
    );
    expectOk(await api.post(`/api/tasks/${idea.id}/action`, '{"action":"spec","payload":{}}'));
    expectOk(await api.post('/api/products', { name: 'Onboarding', asset_uri: '' }), 201);

    // No adapter is registered yet, so the employee form can only send an empty one.
    const employee = {
      name: 'First Hire',
      department_id: 'ceo-office',
      adapter_id: '',
      role_template: 'developer',
      role: 'developer',
      prompt: 'Build what the spec says.',
      max_concurrent_tasks: 1,
    };
    expectError(await api.post('/api/employees', employee), 400, 'ERR_VALIDATION', /Settings, Adapters/);

    // The custom adapter form: saved disabled, then enabled once its health check passes.
    let settings = expectOk(await api.get('/api/settings'));
    assert.deepEqual(settings.adapters, []);
    const definition = {
      id: 'local-node',
      command: process.execPath,
      args: ['agent.js'],
      healthcheck: { command: process.execPath, args: ['--version'] },
      capabilities: ['write_report'],
      timeout_seconds: 3600,
      protocol: {
        kind: 'velmora.adapter.protocol.v1',
        executor: 'command',
        input_mode: 'request_file',
        output_mode: 'stdout_json',
        stdout_stream: 'log',
        stderr_stream: 'log',
      },
    };
    expectOk(await api.post('/api/settings/adapters', definition, versionHeader(settings.adapter_version)), 201);
    settings = expectOk(await api.get('/api/settings'));
    expectOk(
      await api.patch(
        '/api/settings/adapters/local-node',
        { status: 'active' },
        versionHeader(settings.adapter_version),
      ),
    );

    const hired = expectOk(await api.post('/api/employees', { ...employee, adapter_id: 'local-node' }), 201);
    const assigned = expectOk(
      await api.post(`/api/tasks/${idea.id}/action`, { action: 'assign', payload: { employee_id: hired.id } }),
    );
    assert.equal(assigned.status, 'assigned');
    assert.equal(assigned.assignee_employee_id, hired.id);
    // The engine runs it at once; agent.js does not exist, so every attempt fails and says why.
    const failed = await eventually(service.api, (snap) =>
      snap.tasks.find((task: any) => task.id === idea.id && task.status === 'failed'),
    );
    assert.match(failed.failure_reason, /Failed after 2 of 2 attempts: the adapter exited with status 1/);
    // The end of Node.js's report: its code outlasts the message once the stack trace is long.
    assert.match(failed.failure_reason, /MODULE_NOT_FOUND/);
  });

  it('is not seeded a second time when the service starts again on the same HQ', async () => {
    // The engine's upkeep may still be filing what the earlier tests' runs left: let it finish.
    let before = await snapshot(service.api);
    for (;;) {
      await new Promise((resolve) => setTimeout(resolve, 700));
      const again = await snapshot(service.api);
      if (again.events.length === before.events.length) break;
      before = again;
    }
    await service.stop({ keepHq: true });
    service = await startService({ hq: service.hq, env });
    const afterRestart = await snapshot(service.api);
    assert.equal(afterRestart.employees.length, before.employees.length);
    assert.deepEqual(afterRestart.entity_versions, before.entity_versions);
    assert.equal(afterRestart.events.length, before.events.length);
  });
});
