/**
 * Run-path figures for the engine benchmark:
 *  - what the sandbox adds to starting a program: `/bin/true` through the engine's spawn wrapper,
 *    bare (the baseline) and under bubblewrap, and how long the spawn call itself holds the loop
 *    (the fork), with a small heap and with a heap the size of a busy service;
 *  - 200 MB of adapter output: the service's RSS growth and the API's answer times meanwhile,
 *    against the same service idle.
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnProcess, type ProcessOutcome } from '../src/engine/process-runner.ts';
import { sandboxState, setUpSandbox, type SandboxRules } from '../src/engine/sandbox.ts';
import type { ApiClient } from '../test/helpers/service.ts';

export function percentile(values: number[], p: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil((p / 100) * sorted.length) - 1))];
}

const ms = (value: number) => `${value.toFixed(2).padStart(7)} ms`;

interface StartTimes {
  total: number[];
  call: number[];
}

/** What a run's sandbox holds: its work and result folders, its request, a preset's state folder. */
function runLikeRules(hq: string): SandboxRules {
  const work = path.join(hq, 'work', 'task-1');
  for (const folder of ['attempt-1', 'attempt-1.result']) fs.mkdirSync(path.join(work, folder), { recursive: true });
  fs.writeFileSync(path.join(work, 'attempt-1.request.json'), '{}');
  return {
    visible: [path.join(work, 'attempt-1.request.json')],
    writable: [path.join(work, 'attempt-1'), path.join(work, 'attempt-1.result')],
    shared: [],
    guarded: [],
  };
}

async function startTrue(runs: number, sandbox?: SandboxRules): Promise<StartTimes> {
  const times: StartTimes = { total: [], call: [] };
  for (let n = 0; n < runs; n += 1) {
    const began = performance.now();
    const running = spawnProcess({
      command: '/bin/true',
      args: [],
      cwd: os.tmpdir(),
      env: process.env,
      timeoutMs: 10_000,
      sandbox,
    });
    times.call.push(performance.now() - began);
    const outcome: ProcessOutcome = await running.done;
    if (outcome.end.kind !== 'exited' || outcome.end.code !== 0)
      throw new Error(`/bin/true: ${JSON.stringify(outcome.end)}`);
    times.total.push(performance.now() - began);
  }
  return times;
}

function showStart(name: string, times: StartTimes): void {
  console.log(
    `${name.padEnd(34)} run median ${ms(percentile(times.total, 50))}  p95 ${ms(percentile(times.total, 95))}   spawn call median ${ms(percentile(times.call, 50))}  p95 ${ms(percentile(times.call, 95))}`,
  );
}

/** Bare against sandboxed starts of `/bin/true`, and the spawn call's own time with a large heap. */
/** Returns the sandbox's median overhead over a bare spawn, or null on a machine without one. */
export async function sandboxStart(runs: number): Promise<number | null> {
  const hq = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-sandbox-bench-'));
  fs.mkdirSync(path.join(hq, 'runtime'));
  fs.mkdirSync(path.join(hq, 'state'));
  try {
    console.log(
      `\nsandbox start, /bin/true through the spawn wrapper, ${runs} runs each, under a run's read-only rules (goal: median overhead 15 ms or less)`,
    );
    const bare = await startTrue(runs);
    const state = setUpSandbox(hq);
    if (state.kind !== 'bubblewrap') {
      console.log(`no sandbox on this machine: ${state.reason}`);
      return null;
    }
    const rules = runLikeRules(hq);
    const boxed = await startTrue(runs, rules);
    showStart('bare spawn (baseline)', bare);
    showStart('under bubblewrap', boxed);
    const overhead = percentile(boxed.total, 50) - percentile(bare.total, 50);
    console.log(`median overhead of the sandbox: ${overhead.toFixed(2)} ms (${sandboxState().kind})`);
    // The fork copies the parent's page tables: the loop is held longer the larger the heap.
    const ballast = Array.from({ length: 40 }, () => Buffer.alloc(4 * 1024 * 1024, 1));
    const heavy = await startTrue(runs, rules);
    showStart(`under bubblewrap, +${ballast.length * 4} MiB heap`, heavy);
    return overhead;
  } finally {
    setUpSandbox(path.join(hq, 'gone'), { PATH: '' });
    fs.rmSync(hq, { recursive: true, force: true });
  }
}

function rssBytes(pid: number): number {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)![1]) * 1024;
}

/** Asks for a small document every 10 ms, one at a time, until stopped; returns the answer times. */
export function probeApi(api: ApiClient): { stop: () => Promise<number[]> } {
  const times: number[] = [];
  let running = true;
  const loop = (async () => {
    while (running) {
      const began = performance.now();
      const response = await api.get('/api/settings');
      if (response.status !== 200) throw new Error(`settings answered ${response.status}`);
      times.push(performance.now() - began);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();
  return {
    async stop() {
      running = false;
      await loop;
      return times;
    },
  };
}

export function showProbe(name: string, times: number[]): void {
  console.log(
    `${name.padEnd(34)} p50 ${ms(percentile(times, 50))}   p99 ${ms(percentile(times, 99))}   max ${ms(Math.max(...times))}   (${times.length} requests)`,
  );
}

const FLOOD = (megabytes: number) => `#!/bin/sh
yes 'noise from an adapter that talks a lot, line after line' | head -c ${megabytes * 1024 * 1024}
echo
echo '{"summary": "answered after the flood"}'
`;

async function waitForTask(api: ApiClient, taskId: string): Promise<any> {
  for (;;) {
    const board = (await api.get('/api/board')).body as any;
    const task = board.tasks.find((entry: any) => entry.id === taskId);
    if (task && ['reported', 'failed', 'blocked'].includes(task.status)) return task;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

/**
 * One run whose adapter prints `megabytes` of output and then its answer: RSS sampled every 20 ms
 * and the API probed meanwhile, against the idle service just before.
 */
export async function bigOutput(
  api: ApiClient,
  pid: number,
  dir: string,
  megabytes: number,
  employeeOn: (script: string) => Promise<string>,
  assign: (employee: string) => Promise<string>,
): Promise<void> {
  const script = path.join(dir, 'flood.sh');
  fs.writeFileSync(script, FLOOD(megabytes), { mode: 0o755 });
  const employee = await employeeOn(script);
  const idle = probeApi(api);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const idleTimes = await idle.stop();
  const before = rssBytes(pid);
  let peak = before;
  const sampler = setInterval(() => (peak = Math.max(peak, rssBytes(pid))), 20);
  const probe = probeApi(api);
  const began = Date.now();
  const taskId = await assign(employee);
  const task = await waitForTask(api, taskId);
  const seconds = (Date.now() - began) / 1000;
  const times = await probe.stop();
  clearInterval(sampler);
  const mib = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(1)} MiB`;
  console.log(`\n${megabytes} MB of adapter output (goals: RSS growth 32 MiB or less, API p99 50 ms or less)`);
  console.log(
    `run ${task.status} in ${seconds.toFixed(1)} s: ${task.status === 'reported' ? 'the answer on the last line was read' : task.failure_reason}`,
  );
  console.log(`service RSS before ${mib(before)}   peak ${mib(peak)}   growth ${mib(peak - before)}`);
  showProbe('idle service (baseline)', idleTimes);
  showProbe(`while ${megabytes} MB stream`, times);
}
