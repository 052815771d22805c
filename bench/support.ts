/** Shared pieces of the service benchmarks: a seeded service, the HTTP baselines and medians. */
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { openStore } from '../src/store/index';
import { makeTempHq, runCli } from '../test/helpers/service';
import { benchClient, type BenchClient } from './http-client';
import { seedSyntheticWorkspace } from './synthetic-workspace';

export function option(name: string, fallback: number): number {
  const at = process.argv.indexOf(`--${name}`);
  const value = at >= 0 ? Number(process.argv[at + 1]) : NaN;
  return Number.isFinite(value) && value > 0 ? value : fallback;
}

export function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle]! : (sorted[middle - 1]! + sorted[middle]!) / 2;
}

export interface BenchService extends BenchClient {
  hq: string;
  pid: number;
  port: number;
  stop(): Promise<void>;
}

/**
 * A service started through its CLI on an HQ seeded with `tasks` tasks and `events` events,
 * returned once the engine has settled what the seed left (running tasks without a run, work
 * for an adapter that is not there), so that nothing but the benchmark changes it.
 */
export async function startSeeded(counts: { tasks: number; events: number }): Promise<BenchService> {
  const hq = makeTempHq('nimbrel-bench-');
  const store = openStore(hq);
  seedSyntheticWorkspace({ hq, store }, counts);
  store.close();
  const start = await runCli(['start', '--hq', hq, '--json']);
  if (start.code !== 0) throw new Error(`start failed: ${start.stderr}`);
  const status = JSON.parse(start.stdout) as { port: number; pid: number };
  const token = readFileSync(path.join(hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
  const client = benchClient(status.port, { 'x-nimbrel-token': token });
  await settled(client);
  return {
    ...client,
    hq,
    pid: status.pid,
    port: status.port,
    async stop() {
      client.close();
      await runCli(['stop', '--hq', hq]);
      rmSync(path.dirname(hq), { recursive: true, force: true });
    },
  };
}

/** Waits until the store's versions and events have stood still for a second. */
async function settled(client: BenchClient): Promise<void> {
  const state = async () => {
    const snapshot = JSON.parse((await client.get('/api/snapshot')).toString('utf8'));
    return JSON.stringify([snapshot.entity_versions, snapshot.events[0]]);
  };
  let last = await state();
  for (let tries = 0; tries < 60; tries += 1) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const now = await state();
    if (now === last) return;
    last = now;
  }
  throw new Error('the seeded service never settled');
}

export interface BaselineServer extends BenchClient {
  stop(): void;
}

/** The HTTP baselines (`baseline-server.ts`) for `payload`, in a process of their own. */
export async function startBaseline(payload: Buffer): Promise<BaselineServer> {
  const dir = mkdtempSync(path.join(os.tmpdir(), 'nimbrel-baseline-'));
  const file = path.join(dir, 'payload.json');
  writeFileSync(file, payload);
  const child = spawn(
    process.execPath,
    ['--import', 'tsx', path.join(import.meta.dirname, 'baseline-server.ts'), file],
    {
      stdio: ['pipe', 'pipe', 'inherit'],
    },
  );
  const [line] = (await once(readline.createInterface({ input: child.stdout! }), 'line')) as [string];
  const client = benchClient(Number(line));
  return {
    ...client,
    stop() {
      client.close();
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** Median milliseconds of `runs` calls of `fn` after `warmup` unmeasured ones. */
export async function timeMedian(runs: number, fn: () => unknown, warmup = 10): Promise<number> {
  for (let i = 0; i < warmup; i += 1) await fn();
  const times: number[] = [];
  for (let i = 0; i < runs; i += 1) {
    const began = performance.now();
    await fn();
    times.push(performance.now() - began);
  }
  return median(times);
}
