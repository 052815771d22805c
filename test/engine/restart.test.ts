import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { apiClient, processGone, runCli, startService, waitUntil } from '../helpers/service.ts';
import { assignTask, employeeOn, settled } from './support.ts';

test('a service killed with SIGKILL during a run starts again, ends the orphaned run and retries it', async () => {
  const service = await startService();
  let restarted = false;
  try {
    const employee = await employeeOn(service.api, 'once-hangs', { flags: ['--behave=hang-once'] });
    const taskId = await assignTask(service.api, employee, { max_attempts: 2 });
    await settled(service.api, taskId, ['running']);
    const pidFile = path.join(service.hq, 'work', taskId, 'attempt-1', 'grandchild.pid');
    assert.ok(await waitUntil(() => fs.existsSync(pidFile) && fs.readFileSync(pidFile, 'utf8') !== '', 5000));
    const grandchild = Number(fs.readFileSync(pidFile, 'utf8'));
    process.kill(service.pid, 'SIGKILL');
    assert.ok(await waitUntil(() => processGone(service.pid), 5000));

    const start = await runCli(['start', '--hq', service.hq, '--json']);
    assert.equal(start.code, 0, start.stderr);
    restarted = true;
    const { url } = JSON.parse(start.stdout);
    const token = fs.readFileSync(path.join(service.hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
    const api = apiClient(url, token);
    const task = await settled(api, taskId, ['reported', 'failed']);
    assert.equal(task.status, 'reported', task.failure_reason);
    assert.equal(task.attempt_count, 2, 'the interrupted attempt counted and the next one ran');
    assert.ok(await waitUntil(() => processGone(grandchild), 5000), 'the earlier run’s processes were ended');
  } finally {
    if (!restarted) await runCli(['start', '--hq', service.hq, '--json']);
    await service.stop();
  }
});
