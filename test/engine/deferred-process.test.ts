import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { deferredProcess } from '../../src/engine/deferred-process.ts';
import type { ProcessOutcome, RunningProcess } from '../../src/engine/process-runner.ts';

/** A process that ends as `stop()` or `end()` says. */
function fakeProcess(pid: number): RunningProcess & { end(code: number): void; stopped: boolean } {
  let settle: (outcome: ProcessOutcome) => void = () => undefined;
  const done = new Promise<ProcessOutcome>((resolve) => (settle = resolve));
  const outcome = (end: ProcessOutcome['end']): ProcessOutcome => ({
    end,
    stdout: '',
    stdoutBytes: 0,
    stderrTail: '',
    startedAt: 0,
    endedAt: 0,
  });
  const process = {
    pid,
    done,
    stopped: false,
    stop() {
      process.stopped = true;
      settle(outcome({ kind: 'stopped' }));
    },
    end(code: number) {
      settle(outcome({ kind: 'exited', code }));
    },
  };
  return process;
}

const tick = () => new Promise((resolve) => setImmediate(resolve));

describe('a process started after its preparation', () => {
  it('follows the started process: its pid, its end', async () => {
    const real = fakeProcess(42);
    const deferred = deferredProcess(async () => real);
    assert.equal(deferred.pid, undefined, 'no pid while preparing');
    await tick();
    assert.equal(deferred.pid, 42);
    real.end(3);
    assert.deepEqual((await deferred.done).end, { kind: 'exited', code: 3 });
  });

  it('starts nothing when stopped during the preparation, and ends as stopped', async () => {
    let release: () => void = () => undefined;
    const prepared = new Promise<void>((resolve) => (release = resolve));
    let sawStop = false;
    const deferred = deferredProcess(async (stopped) => {
      await prepared;
      sawStop = stopped();
      return sawStop ? null : fakeProcess(7);
    });
    deferred.stop();
    release();
    assert.deepEqual((await deferred.done).end, { kind: 'stopped' });
    assert.equal(sawStop, true);
    assert.equal(deferred.pid, undefined);
  });

  it('stops a process that started just as the stop came', async () => {
    const real = fakeProcess(9);
    const deferred = deferredProcess(async () => real);
    deferred.stop();
    assert.deepEqual((await deferred.done).end, { kind: 'stopped' });
    assert.equal(real.stopped, true);
  });

  it('ends as stopped when the preparation throws', async () => {
    const deferred = deferredProcess(async () => {
      throw new Error('no repository');
    });
    assert.deepEqual((await deferred.done).end, { kind: 'stopped' });
  });
});
