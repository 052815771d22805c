import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { eventually, expectOk, setPaused, snapshot, versionHeader, type ApiClient } from '../operations/support.ts';
import { assignTask, employeeOn, patchRuntime, readLog, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;

before(async () => {
  dir = tempDir();
  service = await startService();
  api = service.api;
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

type Run = ReturnType<typeof readLog>[number];

/** The largest number of runs in `runs` that were under way at the same moment. */
function mostAtOnce(runs: Run[]): number {
  const edges = runs.flatMap((run) => [
    { at: run.start, step: 1 },
    { at: run.end, step: -1 },
  ]);
  edges.sort((a, b) => a.at - b.at || a.step - b.step);
  let now = 0;
  let most = 0;
  for (const edge of edges) most = Math.max(most, (now += edge.step));
  return most;
}

describe('dispatch limits', () => {
  it('never runs more than max_parallel_tasks at once, longest-waiting first', async () => {
    await patchRuntime(api, { max_parallel_tasks: 1 });
    const log = path.join(dir, 'serial.log');
    const first = await employeeOn(api, 'serial-a', { flags: ['--sleep=150', `--log=${log}`] });
    const second = await employeeOn(api, 'serial-b', { flags: ['--sleep=150', `--log=${log}`] });
    const tasks: string[] = [];
    for (let n = 0; n < 3; n += 1) {
      tasks.push(await assignTask(api, first));
      tasks.push(await assignTask(api, second));
    }
    for (const taskId of tasks) await settled(api, taskId, ['reported']);
    const runs = readLog(log);
    assert.equal(runs.length, 6);
    assert.equal(mostAtOnce(runs), 1, 'the adapters’ own clocks show one run at a time');
    assert.deepEqual(
      [...runs].sort((a, b) => a.start - b.start).map((run) => run.task),
      tasks,
      'tasks ran in the order they were assigned',
    );
  });

  it('keeps a task’s place in the queue when it is edited while it waits', async () => {
    await patchRuntime(api, { max_parallel_tasks: 1 });
    const log = path.join(dir, 'edited.log');
    const worker = await employeeOn(api, 'queue-keeper', { flags: [`--log=${log}`] });
    await setPaused(api, true);
    const tasks = [await assignTask(api, worker), await assignTask(api, worker), await assignTask(api, worker)];
    // The first two are edited after the third was queued: their updated_at is now the newest.
    for (const taskId of tasks.slice(0, 2)) {
      const version = (await snapshot(api)).entity_versions.tasks;
      expectOk(await api.patch(`/api/tasks/${taskId}`, { goal: 'Sharper goal' }, versionHeader(version)));
    }
    await setPaused(api, false);
    for (const taskId of tasks) await settled(api, taskId, ['reported']);
    const order = readLog(log)
      .sort((a, b) => a.start - b.start)
      .map((run) => run.task);
    assert.deepEqual(order, tasks, 'they ran in the order they were assigned');
  });

  it('keeps each employee within its own max_concurrent_tasks while others run beside it', async () => {
    await patchRuntime(api, { max_parallel_tasks: 8 });
    const log = path.join(dir, 'employees.log');
    const single = await employeeOn(api, 'single', { flags: ['--sleep=800', `--log=${log}`] }, 1);
    const double = await employeeOn(api, 'double', { flags: ['--sleep=800', `--log=${log}`] }, 2);
    // Queued while paused, so that every limit is tested against a full queue.
    expectOk(await api.post('/api/runtime/action', { action: 'pause', payload: {} }));
    const tasks: string[] = [];
    for (let n = 0; n < 3; n += 1) {
      tasks.push(await assignTask(api, single));
      tasks.push(await assignTask(api, double));
    }
    expectOk(await api.post('/api/runtime/action', { action: 'resume', payload: {} }));
    for (const taskId of tasks) await settled(api, taskId, ['reported']);
    const runs = readLog(log);
    const byEmployee = (employeeTasks: string[]) => runs.filter((run) => employeeTasks.includes(run.task));
    assert.equal(mostAtOnce(byEmployee(tasks.filter((_, i) => i % 2 === 0))), 1);
    assert.equal(mostAtOnce(byEmployee(tasks.filter((_, i) => i % 2 === 1))), 2);
    assert.ok(mostAtOnce(runs) >= 2, 'different employees run side by side');
  });
});

describe('an assignee who cannot take work', () => {
  for (const status of ['paused', 'archived']) {
    it(`blocks the task of a ${status} employee, naming the employee`, async () => {
      await patchRuntime(api, { max_parallel_tasks: 8 });
      await setPaused(api, true);
      const employee = await employeeOn(api, `away-${status}`);
      const task = await assignTask(api, employee);
      const version = (await snapshot(api)).entity_versions.employees;
      expectOk(await api.patch(`/api/employees/${employee}`, { status }, versionHeader(version)));
      await setPaused(api, false);
      const blocked = await settled(api, task, ['blocked']);
      assert.equal(
        blocked.blocked_reason,
        `Its assignee Worker away-${status} (${employee}) is ${status}; resume the employee under Employees, or assign the work to someone else.`,
      );
      assert.ok(!fs.existsSync(path.join(service.hq, 'work', task)), 'no run of it was started');
    });
  }
});

describe('the daily budget', () => {
  it('pauses the runtime once the day’s runs have spent it, until the person resumes', async () => {
    await patchRuntime(api, { max_parallel_tasks: 1, daily_budget_usd: 0.5 });
    const spender = await employeeOn(api, 'spender', { flags: ['--cost=0.3'] }, 1);
    const tasks = [await assignTask(api, spender), await assignTask(api, spender), await assignTask(api, spender)];
    await settled(api, tasks[1], ['reported']);
    const paused = await eventually(api, (snap) => (snap.runtime.alive === false ? snap : undefined));
    assert.ok(paused.events.some((event: any) => event.summary === 'Runtime paused: budget exhausted'));
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.equal((await snapshot(api)).tasks.find((task: any) => task.id === tasks[2]).status, 'assigned');
    const settings = expectOk(await api.get('/api/settings'));
    assert.ok(Math.abs(settings.runtime_config.spent_budget_usd - 0.6) < 1e-9);
    assert.equal(settings.runtime_config.paused_reason, 'budget exhausted');

    // Resumed with the day's budget still spent: checked before dispatch, it pauses again.
    const budgetPauses = (snap: any) =>
      snap.events.filter((event: any) => event.summary === 'Runtime paused: budget exhausted').length;
    const pausesBefore = budgetPauses(await snapshot(api));
    expectOk(await api.post('/api/runtime/action', { action: 'resume', payload: {} }));
    const pausedAgain = await eventually(api, (snap) =>
      snap.runtime.paused && budgetPauses(snap) === pausesBefore + 1 ? snap : undefined,
    );
    assert.equal(pausedAgain.runtime.paused_reason, 'budget exhausted');
    assert.equal(pausedAgain.tasks.find((task: any) => task.id === tasks[2]).status, 'assigned');
    assert.ok(!fs.existsSync(path.join(service.hq, 'work', tasks[2])), 'no run of it was started');

    // A raised budget lets the resumed runtime go on.
    await patchRuntime(api, { daily_budget_usd: 1 });
    expectOk(await api.post('/api/runtime/action', { action: 'resume', payload: {} }));
    await settled(api, tasks[2], ['reported']);
  });

  it('starts nothing once the budget is lowered below what today has spent', async () => {
    await patchRuntime(api, { daily_budget_usd: 0.5 });
    await setPaused(api, false);
    const spent = expectOk(await api.get('/api/settings')).runtime_config.spent_budget_usd;
    assert.ok(spent >= 0.5, `today has spent ${spent}`);
    const spender = (await snapshot(api)).employees.find((employee: any) => employee.adapter_id === 'spender').id;
    const task = await assignTask(api, spender);
    const waiting = await eventually(api, (snap) => (snap.runtime.paused ? snap : undefined));
    assert.equal(waiting.runtime.paused_reason, 'budget exhausted');
    assert.equal(waiting.tasks.find((entry: any) => entry.id === task).status, 'assigned');
    assert.ok(!fs.existsSync(path.join(service.hq, 'work', task)), 'no run of it was started');
  });
});
