/**
 * Service benchmark: median latency of `snapshot` and `board` over real HTTP at 1,000 tasks and
 * 5,000 events, each as a ratio to JSON.stringify of the same payload measured in the same run,
 * and the service's resident memory.
 *
 *   npm run bench [-- --tasks 1000 --events 5000 --runs 200]
 */
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { openStore } from '../src/store/index';
import { apiClient, makeTempHq, runCli } from '../test/helpers/service';
import { seedSyntheticWorkspace } from './synthetic-workspace';

function option(name: string, fallback: number): number {
  const at = process.argv.indexOf(`--${name}`);
  const value = at >= 0 ? Number(process.argv[at + 1]) : NaN;
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

const TASKS = option('tasks', 1000);
const EVENTS = option('events', 5000);
const RUNS = option('runs', 200);
const WARMUP = 20;

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

function residentKiB(pid: number, field: 'VmRSS' | 'VmHWM'): number | undefined {
  try {
    const match = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
    return match ? Number(match[1]) : undefined;
  } catch {
    return undefined;
  }
}

const mib = (kib: number | undefined) => (kib === undefined ? 'n/a' : `${(kib / 1024).toFixed(1)} MiB`);

async function main(): Promise<void> {
  const hq = makeTempHq('nimbrel-bench-');
  const store = openStore(hq);
  seedSyntheticWorkspace({ hq, store }, { tasks: TASKS, events: EVENTS });
  store.close();

  const start = await runCli(['start', '--hq', hq, '--json']);
  if (start.code !== 0) throw new Error(`start failed: ${start.stderr}`);
  const status = JSON.parse(start.stdout) as { url: string; pid: number };
  const token = readFileSync(path.join(hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
  const api = apiClient(status.url, token);
  const idleRss = residentKiB(status.pid, 'VmRSS');

  try {
    console.log(`Nimbrel ZI Ver benchmark: ${TASKS} tasks, ${EVENTS} events, ${RUNS} runs per endpoint`);
    console.log('endpoint   bytes      median HTTP   median JSON.stringify   ratio');
    for (const endpoint of ['snapshot', 'board']) {
      const urlPath = `/api/${endpoint}`;
      let payload: unknown;
      for (let i = 0; i < WARMUP; i += 1) payload = (await api.get(urlPath)).body;
      const first = await api.get(urlPath);
      if (first.status !== 200) throw new Error(`${urlPath} answered ${first.status}: ${first.text}`);
      const { tasks } = first.body as { tasks?: unknown[] };
      if (endpoint === 'snapshot' && tasks?.length !== TASKS) throw new Error(`snapshot holds ${tasks?.length} tasks`);

      const http: number[] = [];
      for (let i = 0; i < RUNS; i += 1) {
        const began = performance.now();
        const response = await api.fetch(urlPath);
        await response.arrayBuffer();
        http.push(performance.now() - began);
      }
      const stringify: number[] = [];
      let bytes = 0;
      for (let i = 0; i < WARMUP; i += 1) JSON.stringify(payload);
      for (let i = 0; i < RUNS; i += 1) {
        const began = performance.now();
        bytes = JSON.stringify(payload).length;
        stringify.push(performance.now() - began);
      }
      const httpMedian = median(http);
      const stringifyMedian = median(stringify);
      console.log(
        `${endpoint.padEnd(10)} ${String(bytes).padEnd(10)} ${`${httpMedian.toFixed(2)} ms`.padEnd(13)} ` +
          `${`${stringifyMedian.toFixed(3)} ms`.padEnd(23)} ${(httpMedian / stringifyMedian).toFixed(1)}x`,
      );
    }
    console.log(
      `service resident memory: idle ${mib(idleRss)}, after the runs ${mib(residentKiB(status.pid, 'VmRSS'))}, ` +
        `peak ${mib(residentKiB(status.pid, 'VmHWM'))}`,
    );
  } finally {
    await runCli(['stop', '--hq', hq]);
    rmSync(path.dirname(hq), { recursive: true, force: true });
  }
}

await main();
