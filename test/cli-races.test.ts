/** The CLI against the same HQ under another spelling, a stop racing a start, and a zero umask. */
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, rmSync, statSync, symlinkSync } from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import { makeTempHq, pidAlive, runCli, startService, waitUntil } from './helpers/service';

const modeOf = (file: string) => statSync(file).mode & 0o777;

describe('the HQ through a symbolic link', () => {
  test('status and stop through the link see the running service and really stop it', async () => {
    const service = await startService();
    const link = path.join(path.dirname(service.hq), 'hq-link');
    symlinkSync(service.hq, link);
    try {
      const status = await runCli(['status', '--hq', link, '--json']);
      assert.equal(status.code, 0, status.stderr);
      assert.equal(JSON.parse(status.stdout).running, true, 'status through the link sees the live service');

      const stop = await runCli(['stop', '--hq', link, '--json']);
      assert.equal(stop.code, 0, stop.stderr);
      assert.ok(await waitUntil(() => !pidAlive(service.pid), 5000), 'the service ended');
      assert.equal(existsSync(path.join(service.hq, 'runtime', 'zi-ver.pid')), false);

      const again = await runCli(['start', '--hq', service.hq, '--json']);
      assert.equal(again.code, 0, again.stderr);
    } finally {
      await service.stop();
    }
  });
});

describe('a stop issued while a start is under way', () => {
  const hq = makeTempHq();
  after(() => runCli(['stop', '--hq', hq]).then(() => rmSync(path.dirname(hq), { recursive: true, force: true })));

  test('waits for the start and then stops the service it brought up', async () => {
    const start = runCli(['start', '--hq', hq, '--json']);
    const startLock = path.join(hq, 'runtime', 'zi-ver.start.lock');
    assert.ok(await waitUntil(() => existsSync(startLock), 20_000), 'start took its lock');
    const stop = await runCli(['stop', '--hq', hq, '--json']);
    const started = await start;
    assert.equal(started.code, 0, started.stderr);
    assert.equal(stop.code, 0, stop.stderr);
    const pid = JSON.parse(started.stdout).pid as number;
    assert.ok(await waitUntil(() => !pidAlive(pid), 5000), 'the stop that exited 0 left no service running');
    const status = await runCli(['status', '--hq', hq, '--json']);
    assert.equal(JSON.parse(status.stdout).running, false);
  });
});

describe('started with umask 0', () => {
  test('runtime/ stays private, also when it existed world-writable, and so does the database', async () => {
    const hq = makeTempHq();
    mkdirSync(path.join(hq, 'runtime'), { recursive: true });
    chmodSync(path.join(hq, 'runtime'), 0o777);
    const previous = process.umask(0);
    let service;
    try {
      service = await startService({ hq });
    } finally {
      process.umask(previous);
    }
    try {
      assert.equal(modeOf(path.join(hq, 'runtime')), 0o700);
      assert.equal(modeOf(path.join(hq, 'state')), 0o700);
      for (const name of ['workspace.sqlite', 'workspace.sqlite-wal', 'workspace.sqlite-shm']) {
        assert.equal(modeOf(path.join(hq, 'state', name)), 0o600, name);
      }
      for (const folder of ['', 'reports', 'uploads', 'brain']) {
        assert.equal(modeOf(path.join(hq, folder)) & 0o022, 0, `${folder || 'the HQ'} is not writable by others`);
      }
    } finally {
      await service.stop();
      rmSync(path.dirname(hq), { recursive: true, force: true });
    }
  });
});
