/** Shared pieces of the service benchmarks: a seeded service, raw GETs and medians. */
import { readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { openStore } from '../src/store/index';
import { makeTempHq, runCli } from '../test/helpers/service';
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

export interface BenchService {
  hq: string;
  pid: number;
  port: number;
  token: string;
  /** GET with the token; `encoding` is sent as Accept-Encoding. Resolves with the bytes as sent. */
  get(urlPath: string, encoding?: string): Promise<Buffer>;
  post(urlPath: string, body: unknown): Promise<number>;
  stop(): Promise<void>;
}

/** A service started through its CLI on an HQ seeded with `tasks` tasks and `events` events. */
export async function startSeeded(counts: { tasks: number; events: number }): Promise<BenchService> {
  const hq = makeTempHq('nimbrel-bench-');
  const store = openStore(hq);
  seedSyntheticWorkspace({ hq, store }, counts);
  store.close();
  const start = await runCli(['start', '--hq', hq, '--json']);
  if (start.code !== 0) throw new Error(`start failed: ${start.stderr}`);
  const status = JSON.parse(start.stdout) as { port: number; pid: number };
  const token = readFileSync(path.join(hq, 'runtime', 'zi-ver.token'), 'utf8').trim();
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const call = (method: string, urlPath: string, headers: Record<string, string>, body?: string) =>
    new Promise<{ status: number; bytes: Buffer }>((resolve, reject) => {
      const request = http.request(
        {
          host: '127.0.0.1',
          port: status.port,
          method,
          path: urlPath,
          agent,
          headers: { host: `127.0.0.1:${status.port}`, 'x-nimbrel-token': token, ...headers },
        },
        (response) => {
          const chunks: Buffer[] = [];
          response.on('data', (chunk: Buffer) => chunks.push(chunk));
          response.on('end', () => resolve({ status: response.statusCode ?? 0, bytes: Buffer.concat(chunks) }));
        },
      );
      request.on('error', reject);
      request.end(body);
    });
  return {
    hq,
    pid: status.pid,
    port: status.port,
    token,
    async get(urlPath, encoding) {
      const response = await call('GET', urlPath, encoding ? { 'accept-encoding': encoding } : {});
      if (response.status !== 200) throw new Error(`${urlPath} answered ${response.status}`);
      return response.bytes;
    },
    async post(urlPath, body) {
      return (await call('POST', urlPath, { 'content-type': 'application/json' }, JSON.stringify(body))).status;
    },
    async stop() {
      agent.destroy();
      await runCli(['stop', '--hq', hq]);
      rmSync(path.dirname(hq), { recursive: true, force: true });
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
