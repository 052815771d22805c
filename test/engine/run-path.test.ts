/** The run path against adapters that misbehave as real programs do, and the sandbox around them. */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startService, type TestService } from '../helpers/service.ts';
import { expectOk, setPaused, snapshot, type ApiClient } from '../operations/support.ts';
import { assignTask, employeeOn, patchRuntime, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;

before(async () => {
  dir = tempDir();
  service = await startService();
  api = service.api;
  await patchRuntime(api, { max_parallel_tasks: 8, heartbeat_interval_seconds: 1, stale_heartbeat_seconds: 60 });
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

/** Assigns one task, one attempt only, to a fresh fake adapter; returns the task's id. */
async function startOnce(name: string, flags: string[], adapter: Record<string, unknown> = {}, description?: string) {
  const employee = await employeeOn(api, name, { flags, timeout_seconds: 20, ...adapter });
  return assignTask(api, employee, { max_attempts: 1 }, description);
}

const settledTask = (taskId: string) => settled(api, taskId, ['reported', 'failed', 'blocked'], 30_000);

async function runOnce(name: string, flags: string[]) {
  return settledTask(await startOnce(name, flags));
}

/** Processes on this machine whose command line holds `needle`. */
function processesWith(needle: string): number[] {
  const found: number[] = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes(needle)) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

describe('adapters that misbehave', () => {
  const longIdea = `Write this up. ${'a long idea '.repeat(8_000)}`;
  const cases: Array<{
    name: string;
    flags: string[];
    adapter?: Record<string, unknown>;
    description?: string;
    status: string;
    reason?: RegExp;
  }> = [
    {
      name: 'a result file that is a FIFO',
      flags: ['--behave=fifo'],
      adapter: { output_mode: 'result_file' },
      status: 'failed',
      reason: /the result file is a FIFO \(named pipe\), not a regular file/,
    },
    { name: 'a child left holding standard output', flags: ['--behave=keep-pipe'], status: 'reported' },
    { name: 'an answer after 20 MB of output', flags: ['--behave=flood', '--megabytes=20'], status: 'reported' },
    {
      name: 'an answer nested 200,000 deep',
      flags: ['--behave=deep'],
      status: 'failed',
      reason: /result nested too deeply/,
    },
    {
      name: 'a request too long for argv_json',
      flags: [],
      adapter: { input_mode: 'argv_json' },
      description: longIdea,
      status: 'failed',
      reason: /one argument is \d+ bytes, over the limit of 131071.*use request_file/,
    },
  ];

  it('settles each with the right verdict and a reason that says what happened', async () => {
    // Queued while paused, so that no run settles while the next task is being set up.
    await setPaused(api, true);
    const ids: string[] = [];
    for (const [index, entry] of cases.entries()) {
      ids.push(await startOnce(`odd-${index}`, entry.flags, entry.adapter, entry.description));
    }
    const started = Date.now();
    await setPaused(api, false);
    const tasks = await Promise.all(ids.map(settledTask));
    for (const [index, task] of tasks.entries()) {
      const entry = cases[index];
      assert.equal(task.status, entry.status, `${entry.name}: ${task.failure_reason}`);
      if (entry.reason) assert.match(task.failure_reason, entry.reason, entry.name);
      assert.doesNotMatch(task.failure_reason ?? '', /folder|no live process|spawn E2BIG/, entry.name);
    }
    // The child holding the pipe sleeps 30 s and the time limit is 20 s: neither was waited for.
    assert.ok(Date.now() - started < 15_000, `settled after ${Date.now() - started} ms`);
  });
});

/** The processes whose parent is `pid`, with their command lines. */
function childrenOf(pid: number): Array<{ pid: number; command: string }> {
  const found: Array<{ pid: number; command: string }> = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\u0000', ' ');
      if (parent === pid) found.push({ pid: Number(entry), command });
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

describe('the launcher', () => {
  it('forks adapters in its own process, never in the service', async () => {
    const taskId = await startOnce('launched', ['--behave=wait-for-go']);
    const log = path.join(service.hq, 'work', taskId, 'attempt-1.log');
    const began = Date.now();
    while (!(fs.existsSync(log) && fs.readFileSync(log, 'utf8').includes('first line'))) {
      assert.ok(Date.now() - began < 15_000, 'the run started');
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const children = childrenOf(service.pid);
    assert.ok(!children.some((child) => /fake-adapter|bwrap/.test(child.command)), JSON.stringify(children));
    const launchers = children.filter((child) => child.command.includes('process.send'));
    assert.equal(launchers.length, 1, JSON.stringify(children));
    assert.match(
      childrenOf(launchers[0].pid)
        .map((child) => child.command)
        .join('\n'),
      /^\S*bwrap /m,
    );
    fs.writeFileSync(path.join(service.hq, 'work', taskId, 'attempt-1', 'go'), '');
    assert.equal((await settledTask(taskId)).status, 'reported');
  });
});

describe('the sandbox', () => {
  it('runs adapters under bubblewrap and says so in the snapshot', async () => {
    assert.deepEqual((await snapshot(api)).runtime.sandbox.kind, 'bubblewrap');
  });

  it('hides the HQ from an adapter, token and database included, and keeps HOME', async () => {
    const task = await runOnce('peek', ['--behave=peek', `--hq=${service.hq}`]);
    assert.equal(task.status, 'reported', task.failure_reason);
    const report = expectOk(await api.get(`/api/documents?path=${task.report_path}`));
    const seen = JSON.parse(/\{"runtime".*\}/.exec(report.markdown)![0]);
    assert.deepEqual(seen.runtime, ['ENOENT']);
    assert.deepEqual(seen.state, ['ENOENT']);
    assert.equal(seen.home, process.env.HOME);
    assert.ok(fs.existsSync(path.join(service.hq, 'runtime', 'zi-ver.token')), 'the token is still there outside');
  });

  it('ends what an adapter started, even after setsid, with the run', async () => {
    const marker = `600.${process.pid}${Date.now() % 1000}`;
    const task = await runOnce('setsid', ['--behave=setsid-child', `--sleep-for=${marker}`]);
    assert.equal(task.status, 'reported', task.failure_reason);
    assert.deepEqual(processesWith(`sleep\u0000${marker}`), []);
  });

  it('runs adapter checks in the sandbox too', async () => {
    const check = expectOk(await api.post('/api/settings/adapters/check', { command: 'ls', args: ['-A', service.hq] }));
    assert.equal(check.ok, true, check.message);
    assert.equal(check.stdout_tail, '');
  });
});

describe('without a working bubblewrap', () => {
  let plain: TestService;
  let bin: string;

  before(async () => {
    bin = fs.mkdtempSync(path.join(dir, 'bin-'));
    const bwrap = path.join(bin, 'bwrap');
    fs.writeFileSync(bwrap, '#!/bin/sh\necho "bwrap: No permissions to create new namespace" >&2\nexit 1\n', {
      mode: 0o755,
    });
    plain = await startService({ env: { NIMBREL_BWRAP: bwrap } });
    await patchRuntime(plain.api, { heartbeat_interval_seconds: 1 });
  });

  after(async () => {
    await plain?.stop();
  });

  it('runs adapters unsandboxed and says why', async () => {
    const { sandbox } = (await snapshot(plain.api)).runtime;
    assert.equal(sandbox.kind, 'none');
    assert.match(sandbox.reason, /No permissions to create new namespace/);
  });

  it('still ends a run on its exit when a child keeps standard output', async () => {
    const employee = await employeeOn(plain.api, 'keep', { flags: ['--behave=keep-pipe'], timeout_seconds: 20 });
    const started = Date.now();
    const taskId = await assignTask(plain.api, employee, { max_attempts: 1 });
    const task = await settled(plain.api, taskId, ['reported', 'failed'], 30_000);
    assert.equal(task.status, 'reported', task.failure_reason);
    assert.ok(Date.now() - started < 10_000, `settled after ${Date.now() - started} ms`);
  });
});
