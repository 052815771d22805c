import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { makeTempHq, processGone, startService, waitUntil, type TestService } from '../helpers/service.ts';
import { expectError, expectOk, snapshot, versionHeader, type ApiClient } from '../operations/support.ts';
import { assignTask, employeeOn, patchRuntime, readLog, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;

before(async () => {
  dir = tempDir();
  const hq = makeTempHq();
  // A variable that points at the token file must not reach an adapter.
  service = await startService({ hq, env: { TOKEN_FILE_HINT: path.join(hq, 'runtime', 'zi-ver.token') } });
  api = service.api;
  await patchRuntime(api, { max_parallel_tasks: 8, heartbeat_interval_seconds: 1, stale_heartbeat_seconds: 30 });
});

after(async () => {
  await service?.stop();
  fs.rmSync(path.dirname(service.hq), { recursive: true, force: true });
  fs.rmSync(dir, { recursive: true, force: true });
});

const eventsOf = async (taskId: string) =>
  (await snapshot(api)).events.filter((event: any) => event.entity_id === taskId || event.summary.includes(taskId));

describe('input and output modes', () => {
  const cases: Array<[string, string, string[], string]> = [
    ['request_file', 'stdout_json', [], 'request_file'],
    ['prompt_stdin', 'stdout_json', [], 'prompt_stdin'],
    ['stdin_json', 'stdout_json', [], 'stdin_json'],
    ['argv_json', 'stdout_json', [], 'argv_json'],
    ['request_file', 'result_file', ['--output=result_file'], 'request_file'],
    ['stdin_json', 'stdout_or_result_file', ['--output=result_file'], 'stdin_json'],
    ['argv_json', 'stdout_or_result_file', [], 'argv_json'],
  ];

  it('hands the request over and reads the result in every mode', async () => {
    const log = path.join(dir, 'modes.log');
    const started: Array<[string, string]> = [];
    for (const [index, [input, output, flags, mode]] of cases.entries()) {
      const employee = await employeeOn(api, `mode-${index}`, {
        input_mode: input,
        output_mode: output,
        flags: [...flags, `--log=${log}`],
      });
      started.push([await assignTask(api, employee), mode]);
    }
    for (const [taskId, mode] of started) {
      const task = await settled(api, taskId, ['reported', 'failed', 'blocked']);
      assert.equal(task.status, 'reported', `${mode}: ${task.failure_reason}`);
      assert.equal(task.report_path, `reports/${taskId}.md`);
      const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
      assert.match(report.markdown, new RegExp(`Done ${taskId} via ${mode}`));
      assert.equal(readLog(log).find((entry) => entry.task === taskId)?.mode, mode);
    }
  });
});

describe('a reported run', () => {
  let taskId: string;
  before(async () => {
    const employee = await employeeOn(api, 'reporter', { flags: ['--cost=0.25'] });
    taskId = await assignTask(api, employee, { title: 'Release notes for 2.0' });
    await settled(api, taskId, ['reported']);
  });

  it('writes the report with its sections and keeps only the files inside the work folder', async () => {
    const report = expectOk(await api.get(`/api/documents?path=reports/${taskId}.md`));
    assert.equal(report.title, 'Task Report');
    for (const text of [taskId, 'Release notes for 2.0', '## summary', '## output', '## evidence', '## risks']) {
      assert.ok(report.markdown.includes(text), `report holds ${text}`);
    }
    assert.match(report.markdown, /## next_steps\n\n- celebrate/);
    assert.deepEqual(
      report.downloads.map((entry: any) => entry.name),
      ['result.txt'],
      'files outside the work folder are not copied',
    );
    const download = await api.fetch(`/api/documents/download?path=${encodeURIComponent(report.downloads[0].path)}`);
    assert.equal(await download.text(), `result of ${taskId}\n`);
    const snap = await snapshot(api);
    assert.ok(snap.reports.some((entry: any) => entry.path === `reports/${taskId}.md`));
    for (const entry of snap.reports) {
      assert.match(entry.path, /^reports\/task-\d+\.md$/, 'the copied files are downloads, not reports');
    }
  });

  it('records the context pack before the run and a memory entry after it', async () => {
    const pack = expectOk(await api.get(`/api/brain/context-packs/${taskId}`));
    assert.equal(pack.title, 'Brain Context Pack');
    assert.match(pack.markdown, /## Spec[\s\S]*Write the release notes[\s\S]*## Memory used/);
    const snap = await snapshot(api);
    assert.ok(snap.brain.recent_context_packs.some((entry: any) => entry.path === `brain/context-packs/${taskId}.md`));
    const memory = snap.memory.find((entry: any) => entry.task_id === taskId && entry.kind === 'task-memory');
    assert.equal(memory.path, `memory/tasks/${taskId}.md`);
    assert.match(memory.excerpt, new RegExp(`reports/${taskId}.md`));
    // The upkeep writes the run's memory just after it settles.
    for (let waited = 0; waited < 5000; waited += 50) {
      if ((await eventsOf(taskId)).some((event: any) => event.type === 'memory.appended')) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const all = (await eventsOf(taskId)).reverse();
    const events = all.slice(all.findIndex((event: any) => event.type === 'brain.context_pack.created'));
    assert.deepEqual(
      events.map((event: any) => event.type),
      ['brain.context_pack.created', 'task.run_started', 'task.run_finished', 'memory.appended'],
      'a run files two internal events of its own: its context pack and its memory',
    );
    assert.equal(events[0].summary, `Context pack written for ${taskId}`);
    assert.match(events[3].summary, new RegExp(`^Memory written for ${taskId}: \\d+ entries$`));
    const settings = expectOk(await api.get('/api/settings'));
    assert.equal(settings.runtime_config.spent_budget_usd, 0.25);
  });
});

describe('failed attempts', () => {
  it('retries a crash and then fails the task, saying why with the end of standard error', async () => {
    const employee = await employeeOn(api, 'crasher', { flags: ['--behave=crash'] });
    const taskId = await assignTask(api, employee, { max_attempts: 2 });
    const task = await settled(api, taskId, ['failed']);
    assert.equal(task.attempt_count, 2);
    assert.match(task.failure_reason, /^Failed after 2 of 2 attempts: the adapter exited with status 3/);
    assert.match(task.failure_reason, /boom: the adapter crashed/);
    const events = await eventsOf(taskId);
    assert.equal(events.filter((event: any) => event.type === 'adapter.retry').length, 1);
    // The upkeep may already have filed the run's memory after it.
    const last = events.find((event: any) => event.entity_id === taskId && event.type !== 'memory.appended');
    assert.equal(last.summary, `Task ${taskId} moved to failed`);
    assert.equal(last.type, 'task.failed');
  });

  it('retries a failed attempt and reports when the next one succeeds', async () => {
    const employee = await employeeOn(api, 'flaky', { flags: ['--behave=fail-once'] });
    const taskId = await assignTask(api, employee);
    const task = await settled(api, taskId, ['reported', 'failed']);
    assert.equal(task.status, 'reported');
    assert.equal(task.attempt_count, 2);
    assert.ok((await eventsOf(taskId)).some((event: any) => event.type === 'adapter.retry'));
  });

  it('runs a failed task again from a fresh count, keeping the earlier attempts and their files', async () => {
    const employee = await employeeOn(api, 'crash-again', { flags: ['--behave=crash'] });
    const taskId = await assignTask(api, employee, { max_attempts: 2 });
    await settled(api, taskId, ['failed']);
    const work = path.join(service.hq, 'work', taskId);
    const firstRun = fs.readdirSync(work).filter((name) => name.startsWith('attempt-'));
    assert.ok(firstRun.includes('attempt-1.request.json'), 'the first run left its attempt files');

    const again = expectOk(await api.post(`/api/tasks/${taskId}/action`, { action: 'run_again' }));
    assert.equal(again.status, 'assigned');
    assert.equal(again.attempt_count, 0);
    assert.equal(again.failure_reason, null);
    const task = await settled(api, taskId, ['failed']);
    assert.equal(task.attempt_count, 2, 'the second run had its own two attempts');
    assert.deepEqual(fs.readdirSync(path.join(work, 'earlier', '1')).sort(), firstRun.sort());
    const events = (await eventsOf(taskId)).filter((event: any) => event.type === 'task.run_again');
    assert.deepEqual(
      events.map((event: any) => [event.entity_type, event.summary]),
      [['task', `Task ${taskId} queued to run again`]],
    );
  });

  it('refuses to run again a task that did not fail or block', async () => {
    const employee = await employeeOn(api, 'not-again');
    const taskId = await assignTask(api, employee);
    await settled(api, taskId, ['reported']);
    const refused = await api.post(`/api/tasks/${taskId}/action`, { action: 'run_again' });
    expectError(refused, 409, 'ERR_ACTION_REFUSED', /Cannot run_again task \S+: it is reported/);
  });

  const verdicts: Array<[string, string, string, RegExp]> = [
    ['invalid JSON', 'invalid', 'failed', /no valid JSON result in standard output/],
    ['a failed verdict', 'fail-verdict', 'failed', /^the spec cannot be met$/],
    ['a blocked verdict', 'blocked', 'blocked', /^needs the staging password$/],
  ];
  for (const [name, behave, status, reason] of verdicts) {
    it(`settles ${name} after one attempt`, async () => {
      const employee = await employeeOn(api, `verdict-${behave}`, { flags: [`--behave=${behave}`] });
      const taskId = await assignTask(api, employee, { max_attempts: behave === 'invalid' ? 1 : 3 });
      const task = await settled(api, taskId, ['failed', 'blocked', 'reported']);
      assert.equal(task.status, status);
      assert.equal(task.attempt_count, 1, 'a verdict is not retried');
      assert.match(status === 'blocked' ? task.blocked_reason : task.failure_reason, reason);
    });
  }

  it('kills the whole process group of a run that outlives its time limit', async () => {
    const employee = await employeeOn(api, 'hanger', { flags: ['--behave=hang-with-child'] });
    // Long enough for the adapter to start its child even on a busy machine.
    const taskId = await assignTask(api, employee, { timeout_seconds: 4, max_attempts: 1 });
    const task = await settled(api, taskId, ['failed']);
    assert.match(task.failure_reason, /timed out after 4 s and its process group was killed/);
    const grandchild = Number(
      fs.readFileSync(path.join(service.hq, 'work', taskId, 'attempt-1', 'grandchild.pid'), 'utf8'),
    );
    assert.ok(await waitUntil(() => processGone(grandchild), 3000), 'the adapter left no orphan behind');
  });
});

describe('the time limit of a run', () => {
  it('is the adapter’s for a task without its own, not a default copied when the task was made', async () => {
    await patchRuntime(api, { default_task_timeout_seconds: 3600 });
    const employee = await employeeOn(api, 'slow-adapter', { flags: ['--behave=hang'], timeout_seconds: 2 });
    const taskId = await assignTask(api, employee, { max_attempts: 1 });
    const task = await settled(api, taskId, ['failed']);
    assert.equal(task.timeout_seconds, 0, 'the task stores no limit of its own');
    assert.match(task.failure_reason, /timed out after 2 s/);
  });

  for (const cleared of [0, null]) {
    it(`is cleared back to the defaults by an edit that sends ${cleared}`, async () => {
      const employee = await employeeOn(api, `cleared-${cleared}`);
      const taskId = await assignTask(api, employee, { timeout_seconds: 900 });
      await settled(api, taskId, ['reported']);
      const version = (await snapshot(api)).entity_versions.tasks;
      const edited = expectOk(
        await api.patch(`/api/tasks/${taskId}`, { timeout_seconds: cleared }, versionHeader(version)),
      );
      assert.equal(edited.timeout_seconds, 0);
    });
  }
});

describe('the adapter environment', () => {
  it('carries the protocol variables and nothing of the service: no token, no path into runtime/', async () => {
    const dump = path.join(dir, 'env.json');
    const employee = await employeeOn(api, 'dumper', { flags: [`--dump=${dump}`], writable_paths: [dir] });
    const taskId = await assignTask(api, employee);
    await settled(api, taskId, ['reported']);
    const { env, argv, cwd } = JSON.parse(fs.readFileSync(dump, 'utf8'));
    const workdir = path.join(service.hq, 'work', taskId, 'attempt-1');
    assert.equal(env.NIMBREL_TASK_ID, taskId);
    assert.equal(env.NIMBREL_WORKDIR, workdir);
    assert.equal(env.NIMBREL_RESULT_FILE, path.join(service.hq, 'work', taskId, 'attempt-1.result', 'result.json'));
    assert.equal(env.NIMBREL_REQUEST_FILE, argv[argv.length - 1]);
    assert.equal(fs.realpathSync(cwd), fs.realpathSync(workdir));
    assert.equal(env.NIMBREL_ZI_VER_PORT, undefined, 'the service keeps its own variables');
    assert.equal(env.TOKEN_FILE_HINT, undefined, 'no variable points into runtime/');
    assert.ok(env.PATH, 'the rest of the environment is passed on');
    const everything = JSON.stringify({ env, argv }) + fs.readFileSync(env.NIMBREL_REQUEST_FILE, 'utf8');
    assert.ok(!everything.includes(service.token), 'the token is nowhere in what the adapter sees');
  });
});
