/**
 * Stopping a running task: the run's whole process group ends, the task is blocked with who
 * stopped it, and what the agent made so far is committed on the task's branch.
 */
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { processGone, startService, waitUntil, type TestService } from '../helpers/service.ts';
import { expectError, expectOk, snapshot, type ApiClient } from '../operations/support.ts';
import { assignTask, brokenBubblewrap, employeeOn, settled, tempDir } from './support.ts';

let service: TestService;
let api: ApiClient;
let dir: string;

function git(cwd: string, ...args: string[]): string {
  return execFileSync('git', ['-c', 'user.name=Person', '-c', 'user.email=person@example.com', ...args], {
    cwd,
    encoding: 'utf8',
  });
}

function makeRepository(): string {
  const repo = path.join(dir, 'shop');
  fs.mkdirSync(repo);
  git(repo, 'init', '--quiet', '--initial-branch=main');
  fs.writeFileSync(path.join(repo, 'README.md'), '# Shop\n');
  fs.writeFileSync(path.join(repo, '.gitignore'), 'build/\n');
  git(repo, 'add', '.');
  git(repo, 'commit', '--quiet', '-m', 'first');
  return fs.realpathSync(repo);
}

before(async () => {
  dir = tempDir('nimbrel-stop-');
  // Without the sandbox, whose own PID namespace would hide the child's real pid from the test:
  // the stop itself must end the process group.
  const broken = brokenBubblewrap(dir);
  service = await startService({ env: { NIMBREL_BWRAP: broken } });
  api = service.api;
});

after(async () => {
  await service?.stop();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe('stopping a running task', () => {
  it('ends the process group, blocks the task with who stopped it and commits the work so far', async () => {
    const repo = makeRepository();
    const head = git(repo, 'rev-parse', 'HEAD').trim();
    const productId = expectOk(await api.post('/api/products', { name: 'Shop', asset_uri: repo }), 201).id;
    const employee = await employeeOn(api, 'stoppable', { flags: ['--behave=edit-hang'] });
    const taskId = await assignTask(api, employee, { product_id: productId, max_attempts: 3 });
    await settled(api, taskId, ['running']);
    const pidFile = path.join(service.hq, 'work', taskId, 'grandchild.pid');
    assert.ok(await waitUntil(() => fs.existsSync(pidFile), 10_000), 'the adapter started its child');
    const grandchild = Number(fs.readFileSync(pidFile, 'utf8'));

    const stopped = expectOk(await api.post(`/api/tasks/${taskId}/action`, { action: 'stop', payload: { by: 'Ada' } }));
    assert.equal(stopped.status, 'blocked');
    assert.equal(stopped.blocked_reason, 'stopped by Ada');
    assert.ok(await waitUntil(() => processGone(grandchild), 10_000), 'the child of the run ended with it');

    const branch = `nimbrel/${taskId}`;
    let log = '';
    assert.ok(
      await waitUntil(() => {
        log = execFileSync('git', ['log', '--format=%s', `${head}..${branch}`], { cwd: repo, encoding: 'utf8' });
        return log !== '';
      }, 10_000),
      'the work was committed',
    );
    assert.equal(log.trim(), `${taskId}, attempt 1: stopped by Ada`);
    const files = git(repo, 'diff', '--name-only', head, branch).trim().split('\n').sort();
    assert.deepEqual(files, ['README.md', 'notes/attempt-1.txt']);
    assert.equal(git(repo, 'rev-parse', 'HEAD').trim(), head, 'the person’s checkout did not move');

    const task = (await snapshot(api)).tasks.find((entry: any) => entry.id === taskId);
    assert.equal(task.status, 'blocked', 'the stop is not retried or failed afterwards');
    assert.equal(task.attempt_count, 1);
    assert.ok((await snapshot(api)).events.some((event: any) => event.type === 'task.stopped'));
  });

  it('refuses to stop a task that is not running', async () => {
    const idea = expectOk(await api.post('/api/ideas', { description: 'Nothing runs here' }), 201);
    expectError(
      await api.post(`/api/tasks/${idea.id}/action`, { action: 'stop', payload: {} }),
      409,
      'ERR_ACTION_REFUSED',
      /Cannot stop task/,
    );
  });
});
