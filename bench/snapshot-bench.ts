/**
 * Service benchmark, over real HTTP against a service started through its CLI:
 *  1. snapshot and board at 1,000 tasks and 5,000 events as a ratio to JSON.stringify of the same
 *     payload in this run: polled again with nothing changed (the kept body), and after a change
 *     (built again);
 *  2. the snapshot's size and time at 1,000, 10,000 and 50,000 events, plain and compressed.
 *
 *   npm run bench [-- --tasks 1000 --events 5000 --runs 200]
 */
import { readFileSync } from 'node:fs';
import { option, startSeeded, timeMedian, type BenchService } from './support';

const TASKS = option('tasks', 1000);
const EVENTS = option('events', 5000);
const RUNS = option('runs', 200);

function residentMiB(pid: number): string {
  const match = /^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? `${(Number(match[1]) / 1024).toFixed(1)} MiB` : 'n/a';
}

/** Pauses or resumes the runtime: a change that moves a version and files an event. */
function toggler(service: BenchService): () => Promise<void> {
  let paused = false;
  return async () => {
    paused = !paused;
    await service.post('/api/runtime/action', { action: paused ? 'pause' : 'resume', payload: {} });
  };
}

async function ratios(): Promise<void> {
  const service = await startSeeded({ tasks: TASKS, events: EVENTS });
  try {
    console.log(`\nsnapshot and board at ${TASKS} tasks, ${EVENTS} events (${RUNS} runs each, medians)`);
    console.log('endpoint   bytes      JSON.stringify  kept body       ratio   after a change  ratio');
    const change = toggler(service);
    for (const endpoint of ['snapshot', 'board']) {
      const urlPath = `/api/${endpoint}`;
      const payload = JSON.parse((await service.get(urlPath)).toString('utf8'));
      const stringify = await timeMedian(RUNS, () => JSON.stringify(payload));
      const kept = await timeMedian(RUNS, () => service.get(urlPath));
      // Only the request after each change is timed: that one builds the body again.
      const rebuilt: number[] = [];
      for (let i = 0; i < Math.min(RUNS, 60); i += 1) {
        await change();
        const began = performance.now();
        await service.get(urlPath);
        rebuilt.push(performance.now() - began);
      }
      rebuilt.sort((a, b) => a - b);
      const rebuiltMedian = rebuilt[Math.floor(rebuilt.length / 2)]!;
      const bytes = JSON.stringify(payload).length;
      console.log(
        `${endpoint.padEnd(10)} ${String(bytes).padEnd(10)} ${`${stringify.toFixed(2)} ms`.padEnd(15)} ` +
          `${`${kept.toFixed(2)} ms`.padEnd(15)} ${`${(kept / stringify).toFixed(2)}x`.padEnd(7)} ` +
          `${`${rebuiltMedian.toFixed(2)} ms`.padEnd(15)} ${(rebuiltMedian / stringify).toFixed(2)}x`,
      );
    }
    console.log(`service peak resident memory: ${residentMiB(service.pid)}`);
  } finally {
    await service.stop();
  }
}

async function sizes(): Promise<void> {
  console.log(`\nsnapshot size and time by events in the store (${TASKS} tasks; medians of 30)`);
  console.log('events   events sent  plain bytes  br bytes   gzip bytes  kept body  after a change');
  for (const events of [1000, 10_000, 50_000]) {
    const service = await startSeeded({ tasks: TASKS, events });
    try {
      const plain = await service.get('/api/snapshot');
      const br = await service.get('/api/snapshot', 'br');
      const gzip = await service.get('/api/snapshot', 'gzip');
      const sent = (JSON.parse(plain.toString('utf8')) as { events: unknown[] }).events.length;
      const kept = await timeMedian(30, () => service.get('/api/snapshot'));
      const change = toggler(service);
      const rebuilt: number[] = [];
      for (let i = 0; i < 30; i += 1) {
        await change();
        const began = performance.now();
        await service.get('/api/snapshot');
        rebuilt.push(performance.now() - began);
      }
      rebuilt.sort((a, b) => a - b);
      console.log(
        `${String(events).padEnd(8)} ${String(sent).padEnd(12)} ${String(plain.length).padEnd(12)} ` +
          `${String(br.length).padEnd(10)} ${String(gzip.length).padEnd(11)} ` +
          `${`${kept.toFixed(2)} ms`.padEnd(10)} ${rebuilt[15]!.toFixed(2)} ms`,
      );
    } finally {
      await service.stop();
    }
  }
}

await ratios();
await sizes();
