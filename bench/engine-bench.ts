/**
 * Engine benchmark, over real HTTP against a service started through its CLI, with an instant
 * adapter (a shell script that stamps its start and end and answers at once):
 *  1. overhead per task, one task at a time: from the "moved to assigned" event to the adapter's
 *     own start, and from its exit to the "moved to reported" event (median and 95th percentile);
 *  2. throughput with max_parallel_tasks 1 and 8: tasks queued while paused, then resumed;
 *     beside the same two gaps when this benchmark itself starts the script, which is what starting
 *     any process costs on this machine (the baseline);
 *  3. how long the Runtime Control API takes to answer a small GET every 10 ms while the service
 *     is idle (the baseline) and while 8 runs at a time end and their memory and brain are written:
 *     a loop held by the engine shows as a slow answer;
 *  4. the service's CPU while idle, against an idle Node.js process over the same window;
 *  5. the run path (run-path-bench.ts): the sandbox's start overhead over a bare spawn, and one
 *     run that prints 200 MB: the service's RSS growth and the API's answer times meanwhile;
 *  6. the preparation of a run in a 10,000-file repository against a plain `git worktree add`
 *     (worktree-bench.ts).
 *
 *   npm run bench:engine [-- --tasks 200 --output-mb 200 --starts 40] [-- --only worktree]
 */
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startService, type ApiClient } from '../test/helpers/service.ts';
import { bigOutput, percentile, probeApi, sandboxStart, showProbe } from './run-path-bench.ts';
import { option } from './support.ts';
import { worktreePreparation } from './worktree-bench.ts';

const TASKS = option('tasks', 200);
const IDLE_SECONDS = option('idle', 10);
const OUTPUT_MB = option('output-mb', 200);
const STARTS = option('starts', 40);

const ADAPTER = `#!/bin/sh
echo "$NIMBREL_TASK_ID start $(date +%s%N)" >> "$1"
echo '{"summary": "done"}'
echo "$NIMBREL_TASK_ID end $(date +%s%N)" >> "$1"
`;

async function ok(response: Promise<{ status: number; text: string; body: any }>): Promise<any> {
  const result = await response;
  if (result.status >= 300) throw new Error(`${result.status}: ${result.text}`);
  return result.body;
}

async function setRuntime(api: ApiClient, patch: Record<string, unknown>): Promise<void> {
  const settings = await ok(api.get('/api/settings'));
  await ok(api.patch('/api/settings/runtime', { expected_version: settings.runtime_version, patch }));
}

/** The instant adapter appends to its log, in a folder of its own that the sandbox lets it write. */
async function registerInstantAdapter(api: ApiClient, script: string, log: string): Promise<string> {
  return registerAdapter(api, 'instant', script, [log], [path.dirname(log)]);
}

async function registerAdapter(
  api: ApiClient,
  id: string,
  script: string,
  args: string[],
  writablePaths: string[] = [],
): Promise<string> {
  const settings = await ok(api.get('/api/settings'));
  await ok(
    api.post(
      '/api/settings/adapters',
      {
        id,
        command: script,
        args,
        healthcheck: { command: '/bin/true', args: [] },
        capabilities: ['write_report'],
        timeout_seconds: 60,
        protocol: {
          kind: 'velmora.adapter.protocol.v1',
          executor: 'command',
          input_mode: 'argv_json',
          output_mode: 'stdout_json',
          stdout_stream: 'log',
          stderr_stream: 'log',
        },
        writable_paths: writablePaths,
      },
      { 'x-nimbrel-expected-version': String(settings.adapter_version) },
    ),
  );
  const after = await ok(api.get('/api/settings'));
  await ok(
    api.patch(
      `/api/settings/adapters/${id}`,
      { status: 'active' },
      { 'x-nimbrel-expected-version': String(after.adapter_version) },
    ),
  );
  const employee = await ok(
    api.post('/api/employees', { name: `Worker ${id}`, adapter_id: id, max_concurrent_tasks: 100 }),
  );
  return employee.id;
}

async function newSpec(api: ApiClient, n: number): Promise<string> {
  const task = await ok(api.post('/api/ideas', { description: `Bench task ${n}`, auto_generate_spec: true }));
  return task.id;
}

const assign = (api: ApiClient, taskId: string, employee: string) =>
  ok(api.post(`/api/tasks/${taskId}/action`, { action: 'assign', payload: { employee_id: employee } }));

/** Event times (ms) by task for one summary ending, from the whole feed. */
function eventTimes(events: any[], ending: string): Map<string, number> {
  const times = new Map<string, number>();
  for (const event of events) {
    if (event.type?.startsWith('task.') && event.summary.endsWith(ending)) {
      times.set(event.entity_id, Date.parse(event.timestamp));
    }
  }
  return times;
}

function adapterTimes(log: string): Map<string, { start: number; end: number }> {
  const times = new Map<string, { start: number; end: number }>();
  for (const line of fs.readFileSync(log, 'utf8').split('\n').filter(Boolean)) {
    const [task, edge, ns] = line.split(' ');
    const entry = times.get(task) ?? { start: 0, end: 0 };
    entry[edge as 'start' | 'end'] = Number(BigInt(ns) / 1000n) / 1000;
    times.set(task, entry);
  }
  return times;
}

async function untilReported(api: ApiClient, ids: string[]): Promise<void> {
  const wanted = new Set(ids);
  for (;;) {
    const board = await ok(api.get('/api/board'));
    const done = board.tasks.filter((task: any) => wanted.has(task.id) && task.status === 'reported').length;
    if (done === wanted.size) return;
    const failed = board.tasks.find((task: any) => wanted.has(task.id) && task.status === 'failed');
    if (failed) throw new Error(`${failed.id} failed: ${failed.failure_reason}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function allEvents(api: ApiClient): Promise<any[]> {
  return (await ok(api.get('/api/snapshot'))).events;
}

function cpuTicks(pid: number): number {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

/** Returns the engine's share of the start at p95, less the bare spawn (the sandbox's part still in it). */
async function overhead(api: ApiClient, employee: string, log: string, script: string): Promise<number> {
  const ids: string[] = [];
  for (let n = 0; n < TASKS; n += 1) ids.push(await newSpec(api, n));
  for (const id of ids) {
    await assign(api, id, employee);
    await untilReported(api, [id]);
  }
  const events = await allEvents(api);
  const assigned = eventTimes(events, 'moved to assigned');
  const reported = eventTimes(events, 'moved to reported');
  const adapter = adapterTimes(log);
  const toStart = ids.map((id) => adapter.get(id)!.start - assigned.get(id)!);
  const toReported = ids.map((id) => reported.get(id)! - adapter.get(id)!.end);
  const adapterRun = ids.map((id) => adapter.get(id)!.end - adapter.get(id)!.start);
  const show = (name: string, values: number[]) =>
    console.log(
      `${name.padEnd(34)} median ${percentile(values, 50).toFixed(1).padStart(6)} ms   p95 ${percentile(values, 95).toFixed(1).padStart(6)} ms`,
    );
  console.log(`\noverhead per task, ${TASKS} tasks one at a time (goal: 20 ms or less each)`);
  const baseline = await spawnBaseline(script, log, TASKS);
  show('assigned -> adapter start', toStart);
  show('  baseline: spawn -> script start', baseline.toStart);
  show('adapter exit -> reported', toReported);
  show('  baseline: script exit -> close', baseline.toClose);
  show('the adapter itself', adapterRun);
  const net = (values: number[], base: number[], p: number) => (percentile(values, p) - percentile(base, p)).toFixed(1);
  for (const p of [50, 95]) {
    console.log(
      `engine's own share at p${p} (less the baseline's p${p}): ${net(toStart, baseline.toStart, p)} ms to start, ${net(toReported, baseline.toClose, p)} ms to report`,
    );
  }
  return percentile(toStart, 95) - percentile(baseline.toStart, 95);
}

/** The same gaps without the engine: this process spawns the script and waits for it to close. */
async function spawnBaseline(
  script: string,
  log: string,
  runs: number,
): Promise<{ toStart: number[]; toClose: number[] }> {
  const toStart: number[] = [];
  const toClose: number[] = [];
  for (let n = 0; n < runs; n += 1) {
    const id = `baseline-${n}`;
    const before = Date.now();
    const child = spawn(script, [log], {
      env: { ...process.env, NIMBREL_TASK_ID: id },
      stdio: 'ignore',
      detached: true,
    });
    await new Promise((resolve) => child.on('close', resolve));
    const closed = Date.now();
    const stamps = adapterTimes(log).get(id)!;
    toStart.push(stamps.start - before);
    toClose.push(closed - stamps.end);
  }
  return { toStart, toClose };
}

/** Tasks per second, and with `probe` the API's answer times meanwhile. */
async function throughput(
  api: ApiClient,
  employee: string,
  parallel: number,
  probe = false,
): Promise<{ perSecond: number; answers: number[] }> {
  await setRuntime(api, { max_parallel_tasks: parallel });
  await ok(api.post('/api/runtime/action', { action: 'pause', payload: {} }));
  const ids: string[] = [];
  for (let n = 0; n < TASKS; n += 1) {
    const id = await newSpec(api, n);
    await assign(api, id, employee);
    ids.push(id);
  }
  const started = Date.now();
  await ok(api.post('/api/runtime/action', { action: 'resume', payload: {} }));
  const probing = probe ? probeApi(api) : undefined;
  await untilReported(api, ids);
  // The memory and the brain of the last runs are written after them: wait for that too.
  if (probing) await new Promise((resolve) => setTimeout(resolve, 2000));
  const answers = await probing?.stop();
  // From the tasks themselves: the event feed keeps only the newest events.
  const board = await ok(api.get('/api/board'));
  const wanted = new Set(ids);
  const last = Math.max(
    ...board.tasks.filter((task: any) => wanted.has(task.id)).map((task: any) => Date.parse(task.updated_at)),
  );
  const perSecond = TASKS / ((last - started) / 1000);
  console.log(`max_parallel_tasks ${String(parallel).padEnd(2)}  ${perSecond.toFixed(1).padStart(7)} tasks/s`);
  return { perSecond, answers: answers ?? [] };
}

async function idleCpu(pid: number): Promise<void> {
  const baseline = spawn(process.execPath, ['-e', 'setInterval(() => {}, 1 << 30)'], { stdio: 'ignore' });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const hz = 100;
  const before = [cpuTicks(pid), cpuTicks(baseline.pid!)];
  await new Promise((resolve) => setTimeout(resolve, IDLE_SECONDS * 1000));
  const after = [cpuTicks(pid), cpuTicks(baseline.pid!)];
  baseline.kill();
  const percent = (n: number) => (((after[n] - before[n]) / hz / IDLE_SECONDS) * 100).toFixed(2);
  console.log(`\nidle CPU over ${IDLE_SECONDS} s (share of one core)`);
  console.log(`service with its engine   ${percent(0)} %`);
  console.log(`idle node process         ${percent(1)} %   (baseline)`);
}

async function main(): Promise<void> {
  if (process.argv[process.argv.indexOf('--only') + 1] === 'worktree') return worktreePreparation();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-engine-bench-'));
  const script = path.join(dir, 'instant.sh');
  fs.writeFileSync(script, ADAPTER, { mode: 0o755 });
  const logs = path.join(dir, 'logs');
  fs.mkdirSync(logs);
  const service = await startService({ hq: path.join(dir, 'hq') });
  try {
    const { api } = service;
    const employee = await registerInstantAdapter(api, script, path.join(logs, 'adapter.log'));
    await setRuntime(api, { max_parallel_tasks: 1 });
    const startShare = await overhead(api, employee, path.join(logs, 'adapter.log'), script);
    console.log(`\nthroughput over ${TASKS} queued tasks`);
    const one = await throughput(api, employee, 1);
    const eight = await throughput(api, employee, 8, true);
    console.log(`ratio 8 : 1                ${(eight.perSecond / one.perSecond).toFixed(2)}`);
    const idleProbe = probeApi(api);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    console.log(`\nAPI answer time (GET /api/settings every 10 ms)`);
    showProbe('idle service (baseline)', await idleProbe.stop());
    showProbe('during the 8-parallel burst', eight.answers);
    await idleCpu(service.pid);
    await bigOutput(
      api,
      service.pid,
      dir,
      OUTPUT_MB,
      (script) => registerAdapter(api, 'flood', script, []),
      async (worker) => {
        const id = await newSpec(api, 0);
        await assign(api, id, worker);
        return id;
      },
    );
    const sandbox = await sandboxStart(STARTS);
    if (sandbox !== null) {
      console.log(
        `engine's own share of the start at p95, less the bare spawn and the sandbox's median overhead: ${(startShare - sandbox).toFixed(1)} ms (goal: 20 ms or less)`,
      );
    }
    await worktreePreparation();
  } finally {
    await service.stop({ keepHq: true });
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

await main();
