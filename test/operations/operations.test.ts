import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, it } from 'node:test';
import {
  activeAdapter,
  eventually,
  expectError,
  expectOk,
  hire,
  makeFixture,
  setPaused,
  snapshot,
  startWithFixture,
  versionHeader,
  type ApiClient,
  type Fixture,
  type TestService,
} from './support.ts';

let fixture: Fixture;
let service: TestService;
let api: ApiClient;
let runners: Record<string, string>;

before(async () => {
  fixture = makeFixture();
  service = await startWithFixture(fixture);
  api = service.api;
  await activeAdapter(api, 'worker');
  // Programs that hold a task in running, report it or fail it, for the statuses only runs reach.
  const answer = (result: object) => ['-e', `console.log(${JSON.stringify(JSON.stringify(result))})`];
  await activeAdapter(api, 'sleeper', { args: ['-e', 'setTimeout(() => {}, 600000)'] });
  await activeAdapter(api, 'reporter', { args: answer({ summary: 'done' }) });
  await activeAdapter(api, 'failer', { args: answer({ status: 'failed', failure_reason: 'cannot' }) });
  runners = {
    running: await hire(api, 'Sleeper', 'sleeper', 100),
    reported: await hire(api, 'Reporter', 'reporter', 100),
    failed: await hire(api, 'Failer', 'failer', 100),
  };
  // Room for every sleeper the status tests leave running.
  const settings = expectOk(await api.get('/api/settings'));
  expectOk(
    await api.patch('/api/settings/runtime', {
      expected_version: settings.runtime_version,
      patch: { max_parallel_tasks: 64 },
    }),
  );
  // Paused, the engine leaves assigned work where it is, so each test sets statuses on its own.
  await setPaused(api, true);
});

after(async () => {
  await service?.stop();
  fs.rmSync(fixture.dir, { recursive: true, force: true });
});

const TASK_FIELDS = [
  'id',
  'title',
  'description',
  'goal',
  'context',
  'scope',
  'out_of_scope',
  'acceptance_criteria',
  'required_evidence',
  'requested_actions',
  'status',
  'product_id',
  'department_id',
  'assignee_employee_id',
  'reviewer_employee_id',
  'workflow_id',
  'schedule_run_id',
  'run_index',
  'scheduled_for',
  'template_version',
  'scheduled_at',
  'timeout_seconds',
  'attempt_count',
  'max_attempts',
  'report_path',
  'blocked_reason',
  'failure_reason',
  'created_at',
  'updated_at',
];
const SCHEDULE_FIELDS = [
  'id',
  'name',
  'raw_idea',
  'status',
  'cadence',
  'next_run_at',
  'end_at',
  'timezone',
  'template_version',
  'task_template',
  'run_history',
  'last_report_path',
  'spec_error',
];

function assertFields(record: Record<string, unknown>, fields: string[]): void {
  const missing = fields.filter((field) => !(field in record));
  assert.deepEqual(missing, [], `missing fields: ${missing.join(', ')}`);
}

async function createIdea(body: Record<string, unknown>): Promise<any> {
  return expectOk(
    await api.post('/api/ideas', {
      product_id: null,
      preferred_assignee_employee_id: null,
      attachments: [],
      auto_generate_spec: false,
      ...body,
    }),
    201,
  );
}

async function taskAction(id: string, action: string, payload: Record<string, unknown> = {}) {
  return api.post(`/api/tasks/${encodeURIComponent(id)}/action`, { action, payload });
}

/** Runs a task through an employee whose adapter leaves it in `status` (running, reported or failed). */
async function runTo(taskId: string, status: string): Promise<void> {
  expectOk(await taskAction(taskId, 'spec'));
  expectOk(await taskAction(taskId, 'assign', { employee_id: runners[status] }));
  await setPaused(api, false);
  await eventually(api, (snap) => snap.tasks.find((task: any) => task.id === taskId).status === status);
  await setPaused(api, true);
}

/** A fresh task in the given status, reached through the operations a user has. */
async function taskIn(status: string): Promise<string> {
  const task = await createIdea({ description: `Write the ${status} checklist.\n- list steps\n- check them` });
  const steps: Record<string, Array<[string, Record<string, unknown>?]>> = {
    idea: [],
    spec: [['spec']],
    assigned: [['spec'], ['assign', { employee_id: 'ceo-agent' }]],
    blocked: [['spec'], ['assign', { employee_id: 'ceo-agent' }], ['block', { reason: 'waiting for access' }]],
    cancelled: [['spec'], ['assign', { employee_id: 'ceo-agent' }], ['cancel']],
    archived: [['spec'], ['assign', { employee_id: 'ceo-agent' }], ['block'], ['archive']],
  };
  if (steps[status]) {
    for (const [action, payload] of steps[status]) expectOk(await taskAction(task.id, action, payload));
  } else {
    await runTo(task.id, status);
  }
  return task.id;
}

describe('ideas', () => {
  it('turns an idea into a spec at once when automatic spec generation is on', async () => {
    const task = await createIdea({
      description: 'Launch a newsletter for early users.\n- pick a mail tool\n- write the first issue',
      attachments: [fixture.chosenDir],
      auto_generate_spec: true,
    });
    assert.match(task.id, /^task-\d+$/);
    assert.equal(task.status, 'spec');
    assert.ok(task.goal.length > 0);
    assert.deepEqual(task.scope, ['pick a mail tool', 'write the first issue']);
    for (const field of ['acceptance_criteria', 'required_evidence', 'requested_actions']) {
      assert.ok(task[field].length > 0, `${field} is filled`);
    }
    assert.deepEqual(task.attachments, [fixture.chosenDir]);
    assertFields(task, TASK_FIELDS);
    assertFields(
      (await snapshot(api)).tasks.find((entry: any) => entry.id === task.id),
      TASK_FIELDS,
    );
    const summaries = (await snapshot(api)).events.map((event: any) => event.summary);
    assert.ok(summaries.includes(`Created task ${task.id}`));
    assert.ok(summaries.includes(`Task ${task.id} moved to spec`));
  });

  it('keeps an idea as an idea without automatic spec generation, routed to the preferred employee', async () => {
    const task = await createIdea({ description: 'Survey pricing pages', preferred_assignee_employee_id: 'ceo-agent' });
    assert.equal(task.status, 'idea');
    assert.equal(task.assignee_employee_id, 'ceo-agent');
    assert.equal(task.goal, '');
  });

  it('makes a schedule from an idea that asks for one', async () => {
    const nextRun = new Date(Date.now() + 3600_000).toISOString();
    const drafted = await createIdea({
      description: 'Weekly competitor digest',
      schedule: {
        cadence: 'weekly',
        next_run_at: nextRun,
        end_at: null,
        timezone: 'Europe/Berlin',
        preferred_assignee_employee_id: null,
      },
    });
    assert.match(drafted.id, /^schedule-\d+$/);
    assert.equal(drafted.status, 'draft');
    assert.equal(drafted.cadence, 'weekly');
    assert.equal(drafted.next_run_at, nextRun);
    assert.equal(drafted.timezone, 'Europe/Berlin');
    assertFields(drafted, SCHEDULE_FIELDS);
    const specified = await createIdea({
      description: 'Daily inbox triage',
      auto_generate_spec: true,
      schedule: { cadence: 'daily', next_run_at: nextRun, end_at: null, timezone: 'UTC' },
    });
    assert.equal(specified.status, 'active');
    assert.ok(specified.task_template.goal);
    assert.equal(specified.template_version, 1);
    const snap = await snapshot(api);
    assert.ok(snap.schedules.some((schedule: any) => schedule.id === drafted.id));
  });

  const refusals: Array<[string, Record<string, unknown>, RegExp]> = [
    ['an empty description', { description: '   ' }, /description is empty/],
    ['an unknown product', { description: 'x', product_id: 'no-such-product' }, /Unknown product/],
    [
      'an unknown preferred employee',
      { description: 'x', preferred_assignee_employee_id: 'ghost' },
      /Unknown employee/,
    ],
    [
      'an unknown cadence',
      { description: 'x', schedule: { cadence: 'hourly', next_run_at: new Date().toISOString() } },
      /cadence/,
    ],
    [
      'a schedule that ends before it starts',
      {
        description: 'x',
        schedule: { cadence: 'daily', next_run_at: '2030-01-02T00:00:00Z', end_at: '2030-01-01T00:00:00Z' },
      },
      /end_at/,
    ],
    ['a non-list attachments value', { description: 'x', attachments: '/tmp' }, /attachments/],
  ];
  for (const [name, body, message] of refusals) {
    it(`refuses ${name}`, async () => {
      const before = (await snapshot(api)).entity_versions;
      expectError(await api.post('/api/ideas', { auto_generate_spec: false, ...body }), 400, 'ERR_VALIDATION', message);
      assert.deepEqual((await snapshot(api)).entity_versions, before, 'nothing changed');
    });
  }
});

describe('task actions follow the status rules', () => {
  const allowed: Record<string, string[]> = {
    idea: ['spec'],
    spec: ['assign'],
    assigned: ['block', 'cancel'],
    running: ['stop'],
    reported: ['archive'],
    blocked: ['cancel', 'archive', 'run_again'],
    failed: ['cancel', 'archive', 'run_again'],
    cancelled: [],
    archived: [],
  };
  const leadsTo: Record<string, string> = {
    spec: 'spec',
    assign: 'assigned',
    block: 'blocked',
    cancel: 'cancelled',
    archive: 'archived',
    run_again: 'assigned',
    stop: 'blocked',
  };
  const sentence = (id: string, action: string) =>
    action === 'run_again' ? `Task ${id} queued to run again` : `Task ${id} moved to ${leadsTo[action]}`;
  const filed = (summary: string, id: string, title: string, action: string) =>
    action === 'stop' ? summary.startsWith(`Task "${title}" stopped by `) : summary === sentence(id, action);
  for (const [status, actions] of Object.entries(allowed)) {
    it(`${status}: allows ${actions.join(', ') || 'nothing'} and refuses the rest with a message`, async () => {
      for (const action of ['spec', 'assign', 'block', 'cancel', 'archive', 'run_again', 'stop']) {
        const id = await taskIn(status);
        const payload = action === 'assign' ? { employee_id: 'ceo-agent' } : {};
        const response = await taskAction(id, action, payload);
        if (actions.includes(action)) {
          const task = expectOk(response);
          assert.equal(task.status, leadsTo[action]);
          // The brain may file its own events after a report, so look for this task's newest one.
          const events = (await snapshot(api)).events as { summary: string }[];
          assert.ok(
            events.some((event) => filed(event.summary, id, task.title, action)),
            `the feed says: ${sentence(id, action)}`,
          );
        } else {
          expectError(response, 409, 'ERR_ACTION_REFUSED', new RegExp(`Cannot ${action} task ${id}: it is ${status}`));
        }
      }
    });
  }

  it('assigns only to an existing, active employee', async () => {
    const id = await taskIn('spec');
    expectError(await taskAction(id, 'assign', {}), 400, 'ERR_VALIDATION', /employee_id/);
    expectError(await taskAction(id, 'assign', { employee_id: 'ghost' }), 400, 'ERR_VALIDATION', /Unknown employee/);
    const paused = expectOk(
      await api.post('/api/employees', {
        name: 'Sleepy Dev',
        department_id: 'ceo-office',
        adapter_id: 'worker',
        role_template: 'developer',
        role: 'developer',
        prompt: 'p',
        max_concurrent_tasks: 1,
      }),
      201,
    );
    const versions = (await snapshot(api)).entity_versions;
    expectOk(await api.patch(`/api/employees/${paused.id}`, { status: 'paused' }, versionHeader(versions.employees)));
    expectError(await taskAction(id, 'assign', { employee_id: paused.id }), 409, 'ERR_ACTION_REFUSED', /paused/);
    const assigned = expectOk(await taskAction(id, 'assign', { employee_id: 'ceo-agent' }));
    assert.equal(assigned.assignee_employee_id, 'ceo-agent');
  });

  it('records the reason of a block', async () => {
    const id = await taskIn('assigned');
    const task = expectOk(await taskAction(id, 'block', { reason: 'needs a password' }));
    assert.equal(task.blocked_reason, 'needs a password');
  });

  it('refuses an unknown action and an unknown task', async () => {
    const id = await taskIn('idea');
    expectError(await taskAction(id, 'explode'), 400, 'ERR_VALIDATION', /action must be one of/);
    expectError(await taskAction('task-999999', 'spec'), 404, 'ERR_NOT_FOUND');
  });
});

describe('tasks', () => {
  it('creates a task from JSON and edits its fields under the tasks version', async () => {
    const created = expectOk(
      await api.post('/api/tasks', { title: 'Fix the footer', description: 'The footer overlaps.' }),
      201,
    );
    assert.equal(created.status, 'idea');
    const product = expectOk(await api.post('/api/products', { name: 'Footer Kit', asset_uri: '' }), 201);
    const versions = (await snapshot(api)).entity_versions;
    const edited = expectOk(
      await api.patch(
        `/api/tasks/${created.id}`,
        {
          title: 'Fix the footer overlap',
          scope: ['mobile', 'desktop'],
          product_id: product.id,
          timeout_seconds: 900,
          max_attempts: 3,
        },
        versionHeader(versions.tasks),
      ),
    );
    assert.equal(edited.title, 'Fix the footer overlap');
    assert.deepEqual(edited.scope, ['mobile', 'desktop']);
    assert.equal(edited.timeout_seconds, 900);
    const cleared = expectOk(
      await api.patch(`/api/tasks/${created.id}`, { product_id: null }, versionHeader(versions.tasks + 1)),
    );
    assert.equal(cleared.product_id, null);
    const snap = await snapshot(api);
    assert.equal(snap.entity_versions.tasks, versions.tasks + 2);
    assert.equal(snap.events[0].summary, `Updated task ${created.id}`);
  });

  const refusals: Array<[string, Record<string, unknown>, RegExp]> = [
    ['a status change', { status: 'running' }, /use the task actions/],
    ['an attempts value that is no number', { max_attempts: null }, /max_attempts/],
    ['an unknown product', { product_id: 'nope' }, /Unknown product/],
    ['a list field holding no list', { scope: 'all of it' }, /scope/],
    ['an empty title', { title: ' ' }, /title/],
  ];
  for (const [name, body, message] of refusals) {
    it(`refuses ${name} in a task edit`, async () => {
      const id = await taskIn('idea');
      const version = (await snapshot(api)).entity_versions.tasks;
      expectError(await api.patch(`/api/tasks/${id}`, body, versionHeader(version)), 400, 'ERR_VALIDATION', message);
      assert.equal((await snapshot(api)).entity_versions.tasks, version);
    });
  }

  it('refuses a task with neither title nor description', async () => {
    expectError(await api.post('/api/tasks', { description: '' }), 400, 'ERR_VALIDATION', /title or a description/);
  });
});

describe('schedules', () => {
  async function draftSchedule(): Promise<any> {
    return createIdea({
      description: 'Monthly metrics report',
      schedule: { cadence: 'monthly', next_run_at: '2031-01-01T09:00:00.000Z', end_at: null, timezone: 'UTC' },
    });
  }

  it('specifies, pauses, resumes and archives a schedule, then refuses to archive it again', async () => {
    const schedule = await draftSchedule();
    const steps: Array<[string, string]> = [
      ['spec', 'active'],
      ['pause', 'paused'],
      ['resume', 'active'],
      ['archive', 'archived'],
    ];
    for (const [action, status] of steps) {
      const result = expectOk(await api.post(`/api/schedules/${schedule.id}/action`, { action }));
      assert.equal(result.status, status, action);
    }
    expectError(
      await api.post(`/api/schedules/${schedule.id}/action`, { action: 'archive' }),
      409,
      'ERR_ACTION_REFUSED',
      /Cannot archive schedule .*: it is archived/,
    );
  });

  it('refuses to pause a draft', async () => {
    const schedule = await draftSchedule();
    expectError(
      await api.post(`/api/schedules/${schedule.id}/action`, { action: 'pause' }),
      409,
      'ERR_ACTION_REFUSED',
      /draft/,
    );
  });

  const reachedBy: Array<[string, string[]]> = [
    ['active', ['spec']],
    ['paused', ['spec', 'pause']],
    ['archived', ['spec', 'archive']],
  ];
  for (const [status, actions] of reachedBy) {
    it(`rewrites the template of a schedule in ${status} whose idea is edited, and keeps it ${status}`, async () => {
      const schedule = await draftSchedule();
      for (const action of actions) expectOk(await api.post(`/api/schedules/${schedule.id}/action`, { action }));
      const version = (await snapshot(api)).entity_versions.schedules;
      const edited = expectOk(
        await api.patch(
          `/api/schedules/${schedule.id}`,
          { raw_idea: 'Quarterly churn review.' },
          versionHeader(version),
        ),
      );
      assert.equal(edited.status, status);
      assert.equal(edited.template_version, 2);
      assert.match(edited.task_template.goal, /Quarterly churn review/);
    });
  }

  it('edits a schedule under the schedules version', async () => {
    const schedule = await draftSchedule();
    const version = (await snapshot(api)).entity_versions.schedules;
    const edited = expectOk(
      await api.patch(
        `/api/schedules/${schedule.id}`,
        {
          name: 'Metrics',
          raw_idea: 'Monthly metrics report with charts',
          cadence: 'weekly',
          next_run_at: '2031-02-01T09:00:00.000Z',
          end_at: null,
          timezone: 'Asia/Tokyo',
        },
        versionHeader(version),
      ),
    );
    assert.equal(edited.cadence, 'weekly');
    assert.equal(edited.end_at, null);
    assert.equal(edited.timezone, 'Asia/Tokyo');
    expectError(
      await api.patch(`/api/schedules/${schedule.id}`, { cadence: 'yearly' }, versionHeader(version + 1)),
      400,
      'ERR_VALIDATION',
      /cadence/,
    );
  });
});

describe('confirmations', () => {
  async function pending(taskId: string, targetStatus: string | null, payload: Record<string, unknown> = {}) {
    return expectOk(
      await api.post('/api/runtime/action', {
        action: 'request_confirmation',
        payload: { task_id: taskId, action: 'deploy.local', target_status: targetStatus, payload },
      }),
    );
  }

  it('approves a confirmation: the task takes the target status and the spec patch', async () => {
    const taskId = await taskIn('spec');
    const confirmation = await pending(taskId, 'assigned', {
      spec_patch: {
        goal: 'Ship it',
        assignee_employee_id: 'ceo-agent',
        scope: ['one'],
        acceptance_criteria: ['works'],
      },
    });
    assert.equal(confirmation.status, 'pending');
    expectOk(await api.post(`/api/confirmations/${confirmation.id}/approve`, {}));
    const snap = await snapshot(api);
    const task = snap.tasks.find((entry: any) => entry.id === taskId);
    assert.equal(task.status, 'assigned');
    assert.equal(task.goal, 'Ship it');
    assert.deepEqual(task.scope, ['one']);
    assert.equal(snap.confirmations.find((entry: any) => entry.id === confirmation.id).status, 'approved');
    assert.equal(snap.events[0].summary, `Approved deploy.local for ${taskId}`);
    expectError(
      await api.post(`/api/confirmations/${confirmation.id}/approve`, {}),
      409,
      'ERR_ACTION_REFUSED',
      /already approved/,
    );
  });

  it('rejects a confirmation with its reason and leaves the task as it was', async () => {
    const taskId = await taskIn('assigned');
    const confirmation = await pending(taskId, 'running');
    expectError(
      await api.post(`/api/confirmations/${confirmation.id}/reject`, { reason: ' ' }),
      400,
      'ERR_VALIDATION',
      /reason/,
    );
    const rejected = expectOk(
      await api.post(`/api/confirmations/${confirmation.id}/reject`, { reason: 'Rejected in ZI Ver.' }),
    );
    assert.equal(rejected.status, 'rejected');
    assert.equal(rejected.reason, 'Rejected in ZI Ver.');
    const snap = await snapshot(api);
    assert.equal(snap.tasks.find((entry: any) => entry.id === taskId).status, 'assigned');
    assert.equal(snap.events[0].summary, `Rejected deploy.local for ${taskId}`);
  });

  it('refuses a confirmation for a task that does not exist', async () => {
    expectError(
      await api.post('/api/runtime/action', {
        action: 'request_confirmation',
        payload: { task_id: 'task-0', action: 'x' },
      }),
      404,
      'ERR_NOT_FOUND',
    );
  });
});

describe('employees and products', () => {
  it('creates an employee from a role template and edits, pauses and archives it', async () => {
    const employee = expectOk(
      await api.post('/api/employees', {
        name: 'Ada Lovelace',
        department_id: 'ceo-office',
        adapter_id: 'worker',
        role_template: 'product-researcher',
        role: 'product researcher',
        prompt: 'Research products.',
        max_concurrent_tasks: 2,
      }),
      201,
    );
    assert.equal(employee.id, 'ada-lovelace');
    assert.equal(employee.status, 'active');
    assert.equal(employee.max_concurrent_tasks, 2);
    let version = (await snapshot(api)).entity_versions.employees;
    const edited = expectOk(
      await api.patch(
        `/api/employees/${employee.id}`,
        { name: 'Ada L.', role: 'developer', status: 'paused' },
        versionHeader(version),
      ),
    );
    assert.equal(edited.name, 'Ada L.');
    assert.equal(edited.status, 'paused');
    version += 1;
    expectOk(await api.patch(`/api/employees/${employee.id}`, { status: 'archived' }, versionHeader(version)));
    const snap = await snapshot(api);
    assert.equal(snap.events[0].summary, `Archived employee ${employee.id}`);
    assert.equal(snap.events[0].type, 'employee.archived');
    assert.ok(snap.events.some((event: any) => event.summary === `Created employee ${employee.id}`));
  });

  const employeeRefusals: Array<[string, Record<string, unknown>, number, string, RegExp]> = [
    ['an empty adapter', { adapter_id: '' }, 400, 'ERR_VALIDATION', /Choose an adapter/],
    ['an unknown department', { department_id: 'sales' }, 400, 'ERR_VALIDATION', /Unknown department/],
    ['zero concurrent tasks', { max_concurrent_tasks: 0 }, 400, 'ERR_VALIDATION', /max_concurrent_tasks/],
    ['an empty name', { name: '' }, 400, 'ERR_VALIDATION', /name/],
  ];
  for (const [name, override, status, code, message] of employeeRefusals) {
    it(`refuses an employee with ${name}`, async () => {
      const body = {
        name: 'Grace',
        department_id: 'ceo-office',
        adapter_id: 'worker',
        role_template: 'developer',
        role: 'developer',
        prompt: '',
        max_concurrent_tasks: 1,
        ...override,
      };
      expectError(await api.post('/api/employees', body), status, code, message);
    });
  }

  it('refuses to archive the CEO agent but lets it pause', async () => {
    const version = (await snapshot(api)).entity_versions.employees;
    expectError(
      await api.patch('/api/employees/ceo-agent', { status: 'archived' }, versionHeader(version)),
      409,
      'ERR_ACTION_REFUSED',
      /system employee/,
    );
    expectOk(await api.patch('/api/employees/ceo-agent', { status: 'paused' }, versionHeader(version)));
    expectOk(await api.patch('/api/employees/ceo-agent', { status: 'active' }, versionHeader(version + 1)));
  });

  it('creates a product, pauses it and archives it with its stage', async () => {
    const product = expectOk(
      await api.post('/api/products', { name: 'Research Line', asset_uri: '/srv/research' }),
      201,
    );
    assert.equal(product.status, 'active');
    assert.equal(product.asset_uri, '/srv/research');
    let version = (await snapshot(api)).entity_versions.products;
    expectOk(await api.patch(`/api/products/${product.id}`, { status: 'paused' }, versionHeader(version)));
    version += 1;
    const archived = expectOk(
      await api.patch(`/api/products/${product.id}`, { status: 'archived', stage: 'archived' }, versionHeader(version)),
    );
    assert.equal(archived.stage, 'archived');
    const resumed = expectOk(
      await api.patch(`/api/products/${product.id}`, { status: 'active' }, versionHeader(version + 1)),
    );
    assert.equal(resumed.stage, 'archived', 'resuming keeps the archived stage');
    const snap = await snapshot(api);
    assert.ok(snap.events.some((event: any) => event.summary === `Archived product ${product.id}`));
    assert.equal(snap.counts.active_products, snap.products.filter((entry: any) => entry.status === 'active').length);
  });

  it('refuses a product without a name and a patch of an unknown product', async () => {
    expectError(await api.post('/api/products', { name: '', asset_uri: '' }), 400, 'ERR_VALIDATION', /name/);
    expectError(await api.patch('/api/products/nothing-here', { status: 'paused' }), 404, 'ERR_NOT_FOUND');
  });
});

describe('runtime', () => {
  it('pauses and resumes the runtime with English event sentences', async () => {
    await setPaused(api, false);
    expectOk(await api.post('/api/runtime/action', { action: 'pause', payload: { reason: 'budget exhausted' } }));
    let snap = await snapshot(api);
    assert.equal(snap.runtime.alive, false);
    assert.equal(snap.events[0].summary, 'Runtime paused: budget exhausted');
    expectError(
      await api.post('/api/runtime/action', { action: 'pause', payload: {} }),
      409,
      'ERR_ACTION_REFUSED',
      /already paused/,
    );
    expectOk(await api.post('/api/runtime/action', { action: 'resume', payload: {} }));
    snap = await snapshot(api);
    assert.equal(snap.runtime.alive, true);
    assert.equal(snap.events[0].summary, 'Runtime resumed');
    expectError(await api.post('/api/runtime/action', { action: 'reboot', payload: {} }), 400, 'ERR_VALIDATION');
  });

  it('saves runtime settings with the expected version and validates the values', async () => {
    const settings = expectOk(await api.get('/api/settings'));
    const patch = {
      max_parallel_tasks: 4,
      default_task_timeout_seconds: 1800,
      default_max_attempts: 3,
      schedule_interval_seconds: 30,
      heartbeat_interval_seconds: 10,
      stale_heartbeat_seconds: 40,
      daily_budget_usd: 12.5,
    };
    expectOk(await api.patch('/api/settings/runtime', { expected_version: settings.runtime_version, patch }));
    const saved = expectOk(await api.get('/api/settings'));
    assert.equal(saved.runtime_version, settings.runtime_version + 1);
    for (const [key, value] of Object.entries(patch)) assert.equal(saved.runtime_config[key], value, key);

    const invalidPatches: Array<[Record<string, unknown>, RegExp]> = [
      [
        { ...patch, stale_heartbeat_seconds: 10 },
        /stale_heartbeat_seconds \(10\) must be greater than heartbeat_interval_seconds \(10\)/,
      ],
      [{ ...patch, max_parallel_tasks: 0 }, /max_parallel_tasks/],
      [{ ...patch, daily_budget_usd: -1 }, /daily_budget_usd/],
      [{ ...patch, spent_budget_usd: 3 }, /spent_budget_usd/],
    ];
    for (const [body, message] of invalidPatches) {
      expectError(
        await api.patch('/api/settings/runtime', { expected_version: saved.runtime_version, patch: body }),
        400,
        'ERR_VALIDATION',
        message,
      );
    }
    expectError(
      await api.patch('/api/settings/runtime', { expected_version: settings.runtime_version, patch }),
      409,
      'ERR_VERSION_CONFLICT',
      new RegExp(`expected ${settings.runtime_version}, current ${saved.runtime_version}`),
    );
    expectError(await api.patch('/api/settings/runtime', { patch }), 400, 'ERR_VALIDATION', /expected_version/);
    const budgetCleared = expectOk(
      await api.patch('/api/settings/runtime', {
        expected_version: saved.runtime_version,
        patch: { daily_budget_usd: null },
      }),
    );
    assert.equal(budgetCleared.daily_budget_usd, null);
  });
});

describe('directory chooser', () => {
  it('returns the chosen directory', async () => {
    fixture.chooserMode('ok');
    assert.deepEqual(expectOk(await api.post('/api/select-directory', {})), { path: fixture.chosenDir });
  });

  const failures: Array<['cancel' | 'no-display' | 'not-a-dir', RegExp]> = [
    ['cancel', /cancelled/],
    ['no-display', /failed.*cannot open display/],
    ['not-a-dir', /not an absolute path/],
  ];
  for (const [mode, message] of failures) {
    it(`fails clearly when the chooser ${mode === 'cancel' ? 'is cancelled' : mode === 'no-display' ? 'has no display' : 'answers nonsense'}`, async () => {
      fixture.chooserMode(mode);
      expectError(await api.post('/api/select-directory', {}), 409, 'ERR_UNAVAILABLE', message);
    });
  }
});

describe('the event feed', () => {
  it('carries every event in the snapshot, newest first, however long the history', async () => {
    // Enough changes to pass any page-sized cut-off a feed might be tempted to apply.
    for (let round = 0; round < 130; round += 1) {
      expectOk(await api.post('/api/runtime/action', { action: 'pause', payload: { reason: `round ${round}` } }));
      expectOk(await api.post('/api/runtime/action', { action: 'resume', payload: {} }));
    }
    const snap = await snapshot(api);
    assert.ok(snap.counts.events > 260);
    assert.equal(snap.events.length, snap.counts.events, 'the command centre counts all events');
    assert.equal(snap.events[0].summary, 'Runtime resumed');
    assert.equal(snap.events[1].summary, 'Runtime paused: round 129');
    const oldest = snap.events[snap.events.length - 1];
    assert.ok(Date.parse(oldest.timestamp) <= Date.parse(snap.events[0].timestamp));
    assert.ok(
      snap.events.some((event: any) => event.summary === 'Created employee ceo-agent'),
      'the events of the new HQ are still there',
    );
  });
});

describe('every change leaves an English event sentence', () => {
  it('writes only summaries of the known sentence forms', async () => {
    fs.mkdirSync(`${service.hq}/brain/products`, { recursive: true });
    fs.writeFileSync(`${service.hq}/brain/products/kit.md`, '# Kit\n\nKnown.\n');
    const marks = [{ status: 'obsolete' }, { correction: 'It ships in May.' }];
    for (const mark of marks) {
      expectOk(await api.post('/api/brain/documents/mark', { path: 'brain/products/kit.md', ...mark }));
      const [event] = (await snapshot(api)).events;
      assert.equal(event.summary, 'Updated company brain/products/kit.md');
      assert.equal(event.entity_type, 'company');
    }
    const forms = [
      /^Task \S+ moved to [a-z-]+$/,
      /^(Created|Updated|Archived) [A-Za-z0-9_-]+ .+$/,
      /^(Approved|Rejected) [A-Za-z0-9_.]+ for .+$/,
      /^Runtime paused(: .+)?$/,
      /^Runtime resumed$/,
      /^Confirmation required/,
      /^Task \S+ started$/,
      /^Schedule \S+ created task \S+$/,
      /^Task \S+ queued to run again$/,
      /^Context pack written for \S+$/,
      /^Memory written for \S+: \d+ entr(y|ies)$/,
      /^Brain updated: \d+ pages?$/,
      /^Brain update failed$/,
      /^Brain checked$/,
      /^Task ".*" stopped by .+$/,
      /^CEO Agent is writing the spec of ".*"$/,
      /^CEO Agent failed to (generate a valid spec patch|revise the spec)( (for|of) ".*")?: .+$/,
    ];
    const events = (await snapshot(api)).events;
    assert.ok(events.length > 20);
    for (const event of events) {
      assert.ok(
        forms.some((form) => form.test(event.summary)),
        `unexpected summary: ${event.summary}`,
      );
      assert.match(event.type, /^[a-z_]+(\.[a-z_]+)+$/);
      assert.ok(event.entity_type && event.entity_id && !Number.isNaN(Date.parse(event.timestamp)));
    }
  });
});

describe('events name their entity by title', () => {
  it('carries the title of the task, schedule, confirmation’s task and product it is about', async () => {
    const task = await createIdea({ description: 'Label the parcels by weight' });
    expectOk(await taskAction(task.id, 'spec'));
    const confirmation = expectOk(
      await api.post('/api/runtime/action', {
        action: 'request_confirmation',
        payload: { task_id: task.id, action: 'ship', target_status: null },
      }),
    );
    expectOk(await api.post(`/api/confirmations/${confirmation.id}/approve`, {}));
    const schedule = await createIdea({
      description: 'Count the parcels every morning',
      schedule: { cadence: 'daily', next_run_at: new Date(Date.now() + 86_400_000).toISOString() },
    });
    const product = expectOk(await api.post('/api/products', { name: 'Parcel desk' }), 201);
    const events = (await snapshot(api)).events as Array<Record<string, string>>;
    const cases: Array<[string, string, string]> = [
      ['task', task.id, 'Label the parcels by weight'],
      ['confirmation', confirmation.id, 'Label the parcels by weight'],
      ['schedule', schedule.id, 'Count the parcels every morning'],
      ['product', product.id, 'Parcel desk'],
    ];
    for (const [type, id, title] of cases) {
      const about = events.filter((event) => event.entity_type === type && event.entity_id === id);
      assert.ok(about.length > 0, `an event about ${type} ${id}`);
      for (const event of about) assert.equal(event.entity_title, title, `${event.type}: ${event.summary}`);
    }
  });
});
