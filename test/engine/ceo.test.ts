import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import {
  activeAdapter,
  eventually,
  expectError,
  expectOk,
  snapshot,
  versionHeader,
  type ApiClient,
} from '../operations/support.ts';
import { FAKE_ADAPTER, assignTask, employeeOn, settled } from './support.ts';

let service: TestService;
let api: ApiClient;
let reporter: string;

before(async () => {
  service = await startService();
  api = service.api;
  reporter = await employeeOn(api, 'reporter');
  await activeAdapter(api, 'ceo-writer', { args: [FAKE_ADAPTER, '--behave=spec', `--assignee=${reporter}`] });
  await activeAdapter(api, 'ceo-slow', {
    args: [FAKE_ADAPTER, '--behave=spec', '--sleep=1500', `--assignee=${reporter}`],
  });
  await activeAdapter(api, 'ceo-broken', { args: [FAKE_ADAPTER, '--behave=bad-spec'] });
  await activeAdapter(api, 'ceo-lists', { args: [FAKE_ADAPTER, '--behave=list-spec'] });
  await activeAdapter(api, 'ceo-wrong', { args: [FAKE_ADAPTER, '--behave=wrong-spec', '--sleep=300'] });
});

after(() => service?.stop());

async function giveCeo(adapterId: string): Promise<void> {
  const version = (await snapshot(api)).entity_versions.employees;
  expectOk(await api.patch('/api/employees/ceo-agent', { adapter_id: adapterId }, versionHeader(version)));
}

const taskOf = async (id: string) => (await snapshot(api)).tasks.find((task: any) => task.id === id);

describe('specs by the CEO agent', () => {
  it('uses the built-in writer while the CEO has no adapter, filling product, people and lists', async () => {
    const ceo = (await snapshot(api)).employees.find((employee: any) => employee.id === 'ceo-agent');
    assert.equal(ceo.adapter_id, '', 'a new HQ gives the CEO no adapter');
    const idea = expectOk(
      await api.post('/api/ideas', {
        description: 'Plan the launch.\n- pick a date\n- tell users',
        auto_generate_spec: true,
      }),
      201,
    );
    assert.equal(idea.status, 'spec');
    assert.deepEqual(idea.scope, ['pick a date', 'tell users']);
    assert.equal(idea.assignee_employee_id, reporter, 'the writer suggests someone who can run work');
    assert.equal(idea.reviewer_employee_id, 'ceo-agent');
  });

  it('asks the CEO adapter in the background and refuses a second request meanwhile', async () => {
    await giveCeo('ceo-slow');
    const idea = expectOk(await api.post('/api/ideas', { description: 'Redesign the pricing page' }), 201);
    assert.equal(idea.status, 'idea', 'the CEO answers later');
    expectError(
      await api.post(`/api/tasks/${idea.id}/action`, { action: 'spec', payload: {} }),
      409,
      'ERR_ACTION_REFUSED',
      /already writing the spec/,
    );
    const task = await settled(api, idea.id, ['spec']);
    assert.equal(task.goal, `Goal from the CEO for ${idea.id}`);
    assert.deepEqual(task.scope, ['first CEO item', 'second CEO item']);
    assert.deepEqual(task.acceptance_criteria, ['the CEO can check it']);
    assert.equal(task.assignee_employee_id, reporter);
    assert.ok(task.required_evidence.length > 0, 'what the CEO left out comes from the built-in writer');
  });

  it('leaves the idea an idea and says so when the CEO answers without a usable spec', async () => {
    await giveCeo('ceo-broken');
    const idea = expectOk(
      await api.post('/api/ideas', { description: 'Write a jingle', auto_generate_spec: false }),
      201,
    );
    expectOk(await api.post(`/api/tasks/${idea.id}/action`, { action: 'spec', payload: {} }));
    const failed = await eventually(api, (snap) =>
      snap.events.find((event: any) => event.type === 'task.spec_failed' && event.entity_id === idea.id),
    );
    assert.equal(
      failed.summary,
      'CEO Agent failed to generate a valid spec patch for "Write a jingle": the answer carries no spec object',
    );
    const task = await taskOf(idea.id);
    assert.equal(task.status, 'idea');
    assert.equal(task.spec_error, 'the answer carries no spec object');
    assert.equal(task.spec_pending, false);
    // A fresh request is accepted once the failed one is over.
    expectOk(await api.post(`/api/tasks/${idea.id}/action`, { action: 'spec', payload: {} }));
  });
});

describe('a CEO answer whose members are of another kind', () => {
  it('joins texts given as lists with line breaks and takes a single text as a list of one', async () => {
    await giveCeo('ceo-lists');
    const idea = expectOk(await api.post('/api/ideas', { description: 'Export the orders' }), 201);
    const task = await settled(api, idea.id, ['spec']);
    assert.equal(task.goal, 'Ship the export\nin CSV');
    assert.equal(task.context, 'Users asked for it.\nSupport has three tickets.');
    assert.deepEqual(task.scope, ['the export button']);
    assert.equal(task.spec_error, null);
  });

  it('keeps the exact reason of a spec that still fails, and clears it when the spec is asked again', async () => {
    await giveCeo('ceo-wrong');
    const idea = expectOk(await api.post('/api/ideas', { description: 'Count the visitors' }), 201);
    assert.equal(idea.spec_pending, true, 'the card shows the CEO at work');
    const reason = 'scope must be a list of texts, not a number';
    const failed = await eventually(api, (snap) =>
      snap.tasks.find((task: any) => task.id === idea.id && task.spec_error !== null),
    );
    assert.equal(failed.spec_error, reason);
    assert.equal(failed.spec_pending, false);
    const events = (await snapshot(api)).events.filter((event: any) => event.entity_id === idea.id);
    assert.ok(
      events.some((event: any) => event.type === 'task.spec_failed' && event.summary.endsWith(`: ${reason}`)),
      JSON.stringify(events),
    );

    const before = (await snapshot(api)).entity_versions.tasks;
    const again = expectOk(await api.post(`/api/tasks/${idea.id}/action`, { action: 'spec', payload: {} }));
    assert.equal(again.spec_error, null);
    assert.equal(again.spec_pending, true);
    const snap = await snapshot(api);
    assert.ok(snap.entity_versions.tasks > before, 'the request shows in the next poll');
    assert.ok(
      snap.events.some(
        (event: any) => event.type === 'task.spec_requested' && event.summary.includes('"Count the visitors"'),
      ),
    );
    await eventually(api, (next) => next.tasks.find((task: any) => task.id === idea.id && task.spec_error === reason));
  });
});

describe('the CEO planning against the product', () => {
  it('is told where the product is and may read it but not change it', async () => {
    await activeAdapter(api, 'ceo-probe', { args: [FAKE_ADAPTER, '--behave=spec-probe'] });
    await giveCeo('ceo-probe');
    const folder = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-ceo-product-')));
    try {
      fs.writeFileSync(path.join(folder, 'app.txt'), 'app\n');
      const product = expectOk(await api.post('/api/products', { name: 'Probe', asset_uri: folder }), 201);
      const idea = expectOk(
        await api.post('/api/ideas', { description: 'Plan the next release', product_id: product.id }),
        201,
      );
      const task = await settled(api, idea.id, ['spec']);
      const [seen, write, named] = task.context.split('|');
      assert.equal(seen, 'app.txt');
      assert.equal(named, 'true', 'the prompt names the folder');
      if ((await snapshot(api)).runtime.sandbox.kind === 'bubblewrap') {
        assert.equal(write, 'EROFS', 'the folder is read-only to the CEO');
        assert.deepEqual(fs.readdirSync(folder), ['app.txt']);
      }
    } finally {
      fs.rmSync(folder, { recursive: true, force: true });
    }
  });
});

describe('the CEO going back to the built-in writer', () => {
  it('accepts an empty adapter for the CEO, whose next idea is then specified at once', async () => {
    await giveCeo('ceo-writer');
    await giveCeo('');
    const ceo = (await snapshot(api)).employees.find((employee: any) => employee.id === 'ceo-agent');
    assert.equal(ceo.adapter_id, '');
    const idea = expectOk(
      await api.post('/api/ideas', { description: 'Tidy the docs.\n- list pages', auto_generate_spec: true }),
      201,
    );
    assert.equal(idea.status, 'spec', 'the built-in writer answered in the request');
    assert.deepEqual(idea.scope, ['list pages']);
  });

  for (const adapterId of ['', '   ']) {
    it(`still refuses ${JSON.stringify(adapterId)} as the adapter of any other employee`, async () => {
      const version = (await snapshot(api)).entity_versions.employees;
      expectError(
        await api.patch(`/api/employees/${reporter}`, { adapter_id: adapterId }, versionHeader(version)),
        400,
        'ERR_VALIDATION',
        /Choose an adapter/,
      );
    });
  }
});

describe('a blocked run revised by the CEO', () => {
  let blocker: string;
  before(async () => {
    await giveCeo('ceo-writer');
    blocker = await employeeOn(api, 'blocker', { flags: ['--behave=blocked'] }, 5);
  });

  async function blockedWithProposal(): Promise<{ taskId: string; confirmation: any }> {
    const taskId = await assignTask(api, blocker);
    await settled(api, taskId, ['blocked']);
    const confirmation = await eventually(api, (snap) =>
      snap.confirmations.find((entry: any) => entry.task_id === taskId && entry.status === 'pending'),
    );
    return { taskId, confirmation };
  }

  it('proposes a revised spec; approving applies it and the task runs again', async () => {
    const { taskId, confirmation } = await blockedWithProposal();
    assert.equal(confirmation.target_status, 'assigned');
    assert.equal(confirmation.payload.spec_patch.goal, `Goal from the CEO for ${taskId}`);
    assert.equal(confirmation.payload.spec_patch.assignee_employee_id, reporter);
    assert.ok(
      (await snapshot(api)).events.some((event: any) =>
        event.summary.startsWith(`Confirmation required: revise_spec for ${taskId}`),
      ),
    );
    expectOk(await api.post(`/api/confirmations/${confirmation.id}/approve`, {}));
    const task = await settled(api, taskId, ['reported']);
    assert.equal(task.goal, `Goal from the CEO for ${taskId}`);
    assert.equal(task.assignee_employee_id, reporter);
    assert.equal(task.attempt_count, 1, 'the revised task starts its attempts afresh');
  });

  it('shows what the revision changes, and carries the person’s answer into the next run', async () => {
    const { taskId, confirmation } = await blockedWithProposal();
    const { spec_before: before, spec_patch: patch } = confirmation.payload;
    assert.equal(before.assignee_employee_id, blocker, 'the spec as it stood beside the proposed one');
    assert.equal(patch.assignee_employee_id, reporter);
    assert.deepEqual(Object.keys(before).sort(), Object.keys(patch).sort());
    const answer = 'Use the staging password from the team vault.';
    const approved = expectOk(await api.post(`/api/confirmations/${confirmation.id}/approve`, { answer }));
    assert.equal(approved.answer, answer);
    assert.equal(approved.question, 'needs the staging password');
    await settled(api, taskId, ['reported']);
    const request = JSON.parse(
      fs.readFileSync(path.join(service.hq, 'work', taskId, 'attempt-1.request.json'), 'utf8'),
    );
    assert.ok(
      request.prompt.includes(
        `## The person's answer\nTo the question "needs the staging password", the person answered:\n\n${answer}`,
      ),
      request.prompt,
    );
  });

  it('rejecting records the reason and leaves the task blocked', async () => {
    const { taskId, confirmation } = await blockedWithProposal();
    const rejected = expectOk(
      await api.post(`/api/confirmations/${confirmation.id}/reject`, { reason: 'Rejected in ZI Ver.' }),
    );
    assert.equal(rejected.reason, 'Rejected in ZI Ver.');
    const task = await taskOf(taskId);
    assert.equal(task.status, 'blocked');
    assert.equal(task.blocked_reason, 'needs the staging password');
  });

  it('refuses to approve a move the task cannot make', async () => {
    const { taskId, confirmation } = await blockedWithProposal();
    expectOk(await api.post(`/api/confirmations/${confirmation.id}/reject`, { reason: 'no' }));
    const forced = expectOk(
      await api.post('/api/runtime/action', {
        action: 'request_confirmation',
        payload: { task_id: taskId, action: 'force', target_status: 'reported' },
      }),
    );
    expectError(
      await api.post(`/api/confirmations/${forced.id}/approve`, {}),
      409,
      'ERR_ACTION_REFUSED',
      /is blocked and cannot move to reported/,
    );
    assert.equal((await taskOf(taskId)).status, 'blocked');
  });
});
