/**
 * Every record the UI reads, checked field by field against the JSON type the UI expects:
 * the snapshot and board update, the settings document with its adapters and presets, a
 * check result and a document. A renamed key or a number sent as text fails here.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import {
  expectOk,
  makeFixture,
  snapshot,
  startWithFixture,
  type ApiClient,
  type Fixture,
  type TestService,
} from './support.ts';

/** A field's JSON type; "?" after the name in a shape means the field may be absent. */
type Kind =
  | 'string'
  | 'number'
  | 'boolean'
  | 'object'
  | 'list'
  | 'strings'
  | 'time'
  | 'string|null'
  | 'number|null'
  | 'time|null'
  | 'object|null';
type Shape = Record<string, Kind>;

function kindOf(value: unknown, kind: Kind): boolean {
  const [base, nullable] = kind.split('|') as [string, string | undefined];
  if (value === null) return nullable === 'null';
  switch (base) {
    case 'string':
      return typeof value === 'string';
    case 'number':
      return typeof value === 'number' && Number.isFinite(value);
    case 'boolean':
      return typeof value === 'boolean';
    case 'object':
      return typeof value === 'object' && !Array.isArray(value);
    case 'list':
      return Array.isArray(value);
    case 'strings':
      return Array.isArray(value) && value.every((item) => typeof item === 'string');
    case 'time':
      return typeof value === 'string' && !Number.isNaN(Date.parse(value));
    default:
      return false;
  }
}

function assertShape(what: string, record: any, shape: Shape): void {
  assert.ok(record && typeof record === 'object' && !Array.isArray(record), `${what} is an object`);
  for (const [key, kind] of Object.entries(shape)) {
    const optional = key.endsWith('?');
    const name = optional ? key.slice(0, -1) : key;
    if (!(name in record)) {
      assert.ok(optional, `${what} lacks ${name}`);
      continue;
    }
    assert.ok(kindOf(record[name], kind), `${what}.${name} should be ${kind}, got ${JSON.stringify(record[name])}`);
  }
}

/** Checks every item of a list; an empty list would prove nothing, so it fails. */
function assertEach(what: string, list: unknown, shape: Shape): void {
  assert.ok(Array.isArray(list) && list.length > 0, `${what} holds records to check`);
  list.forEach((item, index) => assertShape(`${what}[${index}]`, item, shape));
}

const TASK: Shape = {
  id: 'string',
  title: 'string',
  description: 'string',
  goal: 'string',
  context: 'string',
  scope: 'strings',
  out_of_scope: 'strings',
  acceptance_criteria: 'strings',
  required_evidence: 'strings',
  requested_actions: 'strings',
  status: 'string',
  product_id: 'string|null',
  department_id: 'string',
  assignee_employee_id: 'string',
  reviewer_employee_id: 'string',
  workflow_id: 'string',
  'schedule_id?': 'string',
  schedule_run_id: 'string|null',
  run_index: 'number|null',
  scheduled_for: 'time|null',
  template_version: 'number|null',
  scheduled_at: 'string',
  timeout_seconds: 'number',
  attempt_count: 'number',
  max_attempts: 'number',
  report_path: 'string|null',
  blocked_reason: 'string|null',
  failure_reason: 'string|null',
  created_at: 'time',
  updated_at: 'time',
};
const SCHEDULE: Shape = {
  id: 'string',
  name: 'string',
  raw_idea: 'string',
  status: 'string',
  cadence: 'string',
  next_run_at: 'time',
  end_at: 'time|null',
  timezone: 'string',
  template_version: 'number',
  task_template: 'object|null',
  run_history: 'list',
  last_report_path: 'string|null',
  spec_error: 'string|null',
};
const TASK_TEMPLATE: Shape = {
  'goal?': 'string',
  'context?': 'string',
  'scope?': 'strings',
  'acceptance_criteria?': 'strings',
  'required_evidence?': 'strings',
  'requested_actions?': 'strings',
  'product_id?': 'string',
  'assignee_employee_id?': 'string',
};
const CONFIRMATION: Shape = {
  id: 'string',
  status: 'string',
  action: 'string',
  task_id: 'string',
  target_status: 'string|null',
  'payload?': 'object',
};
const EVENT: Shape = {
  'type?': 'string',
  'entity_type?': 'string',
  'entity_id?': 'string',
  'summary?': 'string',
  'timestamp?': 'time',
};
const EMPLOYEE: Shape = {
  id: 'string',
  name: 'string',
  'display_name?': 'string',
  status: 'string',
  role: 'string',
  'role_template?': 'string',
  'prompt?': 'string',
  adapter_id: 'string',
  model_profile_id: 'string',
  department_id: 'string',
  max_concurrent_tasks: 'number',
  'is_system?': 'boolean',
  'deletable?': 'boolean',
};
const PRODUCT: Shape = {
  id: 'string',
  name: 'string',
  type: 'string',
  status: 'string',
  stage: 'string',
  owner_employee_id: 'string',
  asset_uri: 'string',
  is_system: 'boolean',
  deletable: 'boolean',
};
const DOCUMENT_SUMMARY: Shape = {
  path: 'string',
  title: 'string',
  updated_at: 'time',
  'task_id?': 'string',
  excerpt: 'string',
};
const MEMORY_ENTRY: Shape = { ...DOCUMENT_SUMMARY, 'kind?': 'string', 'entity_id?': 'string' };
const BRAIN_PAGE: Shape = {
  path: 'string',
  title: 'string',
  kind: 'string',
  'product_id?': 'string',
  'employee_id?': 'string',
  updated_at: 'time',
  source_count: 'number',
  'confidence?': 'string',
  excerpt: 'string',
};
const BRAIN_RECORD: Shape = { path: 'string', title: 'string', updated_at: 'time' };
const COUNTS: Shape = {
  running_tasks: 'number',
  active_schedules: 'number',
  active_products: 'number',
  active_employees: 'number',
  reports: 'number',
};
const VERSIONS: Shape = { tasks: 'number', schedules: 'number', employees: 'number', products: 'number' };
const CHECK_RESULT: Shape = {
  ok: 'boolean',
  command: 'string',
  args: 'strings',
  message: 'string',
  stdout_tail: 'string',
  stderr_tail: 'string',
};

let fixture: Fixture;
let service: TestService;
let api: ApiClient;

function write(relative: string, content: string): void {
  const target = path.join(service.hq, relative);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.writeFileSync(target, content);
}

before(async () => {
  fixture = makeFixture();
  service = await startWithFixture(fixture);
  api = service.api;
  // One record of every kind the views show, made through the operations a person has.
  expectOk(await api.post('/api/settings/adapters/register-preset', { preset_id: 'codex' }), 201);
  const employee = expectOk(
    await api.post('/api/employees', {
      name: 'Shape Dev',
      department_id: 'ceo-office',
      adapter_id: 'codex',
      role_template: 'developer',
      role: 'developer',
      prompt: 'Build.',
      max_concurrent_tasks: 2,
    }),
    201,
  );
  const product = expectOk(await api.post('/api/products', { name: 'Shape Kit', asset_uri: '/srv/kit' }), 201);
  const idea = {
    product_id: product.id,
    preferred_assignee_employee_id: employee.id,
    attachments: [fixture.dir],
  };
  const specified = expectOk(
    await api.post('/api/ideas', {
      ...idea,
      description: 'Measure the kit.\n- time it\n- report it',
      auto_generate_spec: true,
    }),
    201,
  );
  expectOk(await api.post('/api/ideas', { ...idea, description: 'Keep as idea', auto_generate_spec: false }), 201);
  expectOk(
    await api.post('/api/ideas', {
      ...idea,
      description: 'Weekly kit digest',
      auto_generate_spec: true,
      schedule: {
        cadence: 'weekly',
        next_run_at: '2031-01-01T09:00:00.000Z',
        end_at: '2031-06-01T09:00:00.000Z',
        timezone: 'UTC',
        preferred_assignee_employee_id: employee.id,
      },
    }),
    201,
  );
  expectOk(
    await api.post('/api/runtime/action', {
      action: 'request_confirmation',
      payload: {
        task_id: specified.id,
        action: 'deploy.local',
        target_status: 'assigned',
        payload: { spec_patch: { goal: 'Ship', scope: ['a'], acceptance_criteria: ['b'] } },
      },
    }),
  );
  write(`reports/${specified.id}.md`, `---\ntask_id: ${specified.id}\n---\n# Task Report\n\nsummary: done.\n`);
  write(`reports/${specified.id}/timings.csv`, 'step,seconds\nall,3\n');
  write('dashboards/kit.md', '# Kit board\n\nGreen.\n');
  write(`memory/products/${product.id}.md`, '# Kit context\n\nSmall.\n');
  write('brain/products/kit.md', '---\nconfidence: medium\n---\n# Kit\n\nKnown.\n\n## Sources\n\n- a\n');
  write(`brain/context-packs/${specified.id}.md`, '# Context\n\nUsed the kit page.\n');
  write('brain/patches/p1.md', '# Patch\n\nChanged the kit page.\n');
});

after(async () => {
  await service?.stop();
  fs.rmSync(fixture.dir, { recursive: true, force: true });
});

describe('the payloads the UI reads', () => {
  it('the snapshot carries every record with each field under its name and type', async () => {
    const snap = await snapshot(api);
    assertShape('snapshot', snap, {
      generated_at: 'time',
      runtime: 'object',
      counts: 'object',
      'entity_versions?': 'object',
      tasks: 'list',
      schedules: 'list',
      confirmations: 'list',
      events: 'list',
      employees: 'list',
      products: 'list',
      departments: 'list',
      workflows: 'list',
      adapters: 'list',
      reports: 'list',
      dashboards: 'list',
      memory: 'list',
      'brain?': 'object',
    });
    assertShape('runtime', snap.runtime, { alive: 'boolean' });
    assertShape('counts', snap.counts, COUNTS);
    assertShape('entity_versions', snap.entity_versions, VERSIONS);
    assertEach('tasks', snap.tasks, TASK);
    assertEach('schedules', snap.schedules, SCHEDULE);
    assertEach(
      'task templates',
      snap.schedules.map((schedule: any) => schedule.task_template).filter(Boolean),
      TASK_TEMPLATE,
    );
    assertEach('confirmations', snap.confirmations, CONFIRMATION);
    assertShape('spec patch', snap.confirmations[0].payload.spec_patch, {
      goal: 'string',
      scope: 'strings',
      acceptance_criteria: 'strings',
    });
    assertEach('events', snap.events, EVENT);
    assertEach('employees', snap.employees, EMPLOYEE);
    assertEach('products', snap.products, PRODUCT);
    assertEach('departments', snap.departments, { id: 'string', 'name?': 'string', 'display_name?': 'string' });
    assertEach('workflows', snap.workflows, { id: 'string', 'name?': 'string' });
    assertEach('adapters', snap.adapters, { id: 'string', status: 'string' });
    assertEach('reports', snap.reports, DOCUMENT_SUMMARY);
    assertEach('dashboards', snap.dashboards, DOCUMENT_SUMMARY);
    assertEach('memory', snap.memory, MEMORY_ENTRY);
    assertShape('brain', snap.brain, {
      pages: 'list',
      recent_context_packs: 'list',
      recent_patches: 'list',
      lint_status: 'object',
    });
    assertShape('lint_status', snap.brain.lint_status, { status: 'string' });
    assertEach('brain pages', snap.brain.pages, BRAIN_PAGE);
    assertEach('context records', snap.brain.recent_context_packs, BRAIN_RECORD);
    assertEach('patches', snap.brain.recent_patches, BRAIN_RECORD);
  });

  it('the board update carries its eight members with the same record types', async () => {
    const board = expectOk(await api.get('/api/board'));
    assert.deepEqual(Object.keys(board).sort(), [
      'confirmations',
      'counts',
      'entity_versions',
      'generated_at',
      'reports',
      'runtime',
      'schedules',
      'tasks',
    ]);
    assertShape('runtime', board.runtime, { alive: 'boolean' });
    assertShape('counts', board.counts, COUNTS);
    assertShape('entity_versions', board.entity_versions, VERSIONS);
    assertEach('tasks', board.tasks, TASK);
    assertEach('schedules', board.schedules, SCHEDULE);
    assertEach('confirmations', board.confirmations, CONFIRMATION);
    assertEach('reports', board.reports, DOCUMENT_SUMMARY);
  });

  it('the settings document carries the runtime settings, adapters, usage and presets', async () => {
    const settings = expectOk(await api.get('/api/settings'));
    assertShape('settings', settings, {
      runtime_config: 'object',
      runtime_version: 'number',
      adapters: 'list',
      adapter_usage: 'object',
      adapter_presets: 'list',
      adapter_version: 'number',
    });
    assertShape('runtime_config', settings.runtime_config, {
      max_parallel_tasks: 'number',
      default_task_timeout_seconds: 'number',
      default_max_attempts: 'number',
      schedule_interval_seconds: 'number',
      heartbeat_interval_seconds: 'number',
      stale_heartbeat_seconds: 'number',
      daily_budget_usd: 'number|null',
      spent_budget_usd: 'number',
      updated_at: 'time',
    });
    assertEach('adapters', settings.adapters, {
      id: 'string',
      'command?': 'string',
      'args?': 'strings',
      status: 'string',
      'capabilities?': 'strings',
      healthcheck: 'object|null',
    });
    assertShape('healthcheck', settings.adapters[0].healthcheck, { command: 'string', args: 'strings' });
    assertShape('adapter_usage.codex', settings.adapter_usage.codex, { active_employees: 'number' });
    assertEach('adapter_presets', settings.adapter_presets, {
      id: 'string',
      name: 'string',
      command: 'string',
      status: 'string',
      registered_adapter_id: 'string',
      message: 'string',
    });
  });

  it('every check answers with a check result', async () => {
    const checks: Array<[string, string, unknown]> = [
      ['a preset', '/api/settings/adapters/check', { preset_id: 'hermes' }],
      ['a command', '/api/settings/adapters/check', { command: 'codex', args: ['--version'] }],
      ['an adapter', '/api/settings/adapters/codex/check', {}],
    ];
    for (const [what, route, body] of checks) {
      assertShape(what, expectOk(await api.post(route, body)), CHECK_RESULT);
    }
  });

  it('a document and a brain document answer with their content and downloads', async () => {
    const snap = await snapshot(api);
    const report = snap.reports[0].path;
    const reads: Array<[string, string]> = [
      ['a report', `/api/documents?path=${encodeURIComponent(report)}`],
      ['a knowledge page', '/api/brain/documents?path=brain%2Fproducts%2Fkit.md'],
    ];
    for (const [what, route] of reads) {
      const document = expectOk(await api.get(route));
      assertShape(what, document, { path: 'string', title: 'string', markdown: 'string', 'downloads?': 'list' });
      for (const download of document.downloads ?? []) {
        assertShape(`${what} download`, download, { path: 'string', name: 'string', size: 'number' });
      }
    }
    const withOutputs = expectOk(await api.get(`/api/documents?path=${encodeURIComponent(report)}`));
    assert.equal(withOutputs.downloads.length, 1, 'the report lists its output file');
  });
});
