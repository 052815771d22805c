import type { ProcessOutcome, RunningProcess } from './process-runner.js';

/**
 * A process that starts only after some preparation (a worktree to check out): it counts as the
 * run's process from the first moment, so the engine holds the task's place meanwhile, and a stop
 * during the preparation means that nothing is started. `start` resolves with the started process,
 * or with null when there is nothing to run; it is told whether a stop came meanwhile.
 */
export function deferredProcess(start: (stopped: () => boolean) => Promise<RunningProcess | null>): RunningProcess {
  const startedAt = Date.now();
  let real: RunningProcess | undefined;
  let stopped = false;
  let settle: (outcome: ProcessOutcome) => void = () => undefined;
  const done = new Promise<ProcessOutcome>((resolve) => (settle = resolve));
  const notStarted = (): void =>
    settle({ end: { kind: 'stopped' }, stdout: '', stdoutBytes: 0, stderrTail: '', startedAt, endedAt: Date.now() });
  start(() => stopped).then(
    (process) => {
      if (!process) return notStarted();
      real = process;
      if (stopped) process.stop();
      void process.done.then(settle);
    },
    () => notStarted(),
  );
  return {
    get pid() {
      return real?.pid;
    },
    done,
    stop() {
      stopped = true;
      real?.stop();
    },
  };
}
