/**
 * Service benchmark, over real HTTP against a service started through its CLI:
 *  1. snapshot and board at 1,000 tasks and 5,000 events against JSON.stringify of the same
 *     payload, measured in this run: polled again with nothing changed (the kept body), and the
 *     first poll after a change (the runtime paused or resumed; a task renamed);
 *  2. the snapshot's size and time at 1,000, 10,000 and 50,000 events, plain and compressed.
 *
 * What is compared. A poll's time includes sending ~1.3 MB over HTTP, which JSON.stringify in
 * this process does not, so three baselines are measured with the same client (one keep-alive
 * connection that counts the bytes and drops them as they stream):
 *   - JSON.stringify of the payload in this process;
 *   - the payload's bytes, built once, sent by a bare node:http server in its own process as the
 *     service is: HTTP alone ("transport");
 *   - the same server running JSON.stringify on every request and sending the result: what a
 *     service that encodes every poll would cost.
 * Each service figure is printed as a ratio to JSON.stringify (the target: at most 1.5x), to
 * stringify + send (both sides over HTTP), and as its own cost once the transport is taken off.
 * The measures take turns within each round, so the load of a busy machine falls on all alike.
 *
 *   npm run bench [-- --tasks 1000 --events 5000 --runs 200]
 */
import { readFileSync } from 'node:fs';
import { median, option, startBaseline, startSeeded, timeMedian, type BenchService } from './support';

const TASKS = option('tasks', 1000);
const EVENTS = option('events', 5000);
const RUNS = option('runs', 200);
const WARMUP = 10;

function residentMiB(pid: number): string {
  const match = /^VmHWM:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return match ? `${(Number(match[1]) / 1024).toFixed(1)} MiB` : 'n/a';
}

/** Pauses or resumes the runtime: a change that moves a version and files an event. */
function runtimeChange(service: BenchService): () => Promise<unknown> {
  let paused = false;
  return () => {
    paused = !paused;
    return service.post('/api/runtime/action', { action: paused ? 'pause' : 'resume', payload: {} });
  };
}

/** Renames one task: the whole task list is encoded again, and an event is filed. */
function taskChange(service: BenchService, taskId: string): () => Promise<unknown> {
  let round = 0;
  return async () => {
    round += 1;
    const status = await service.post(`/api/tasks/${taskId}`, { title: `Renamed ${round}` }, 'PATCH');
    if (status !== 200) throw new Error(`renaming ${taskId} answered ${status}`);
  };
}

async function elapsed(fn: () => unknown): Promise<number> {
  const began = performance.now();
  await fn();
  return performance.now() - began;
}

const MEASURES = [
  'JSON.stringify, in this process',
  'pre-built bytes over HTTP (transport)',
  'JSON.stringify + send over HTTP',
  'service, nothing changed (kept body)',
  'service, first poll after a runtime change',
  'service, first poll after a task change',
] as const;

async function ratios(): Promise<void> {
  const service = await startSeeded({ tasks: TASKS, events: EVENTS });
  try {
    const changes = { runtime: runtimeChange(service), task: taskChange(service, 'task-3') };
    for (const endpoint of ['snapshot', 'board']) {
      const urlPath = `/api/${endpoint}`;
      const bytes = await service.get(urlPath);
      const payload = JSON.parse(bytes.toString('utf8')) as { events?: unknown[] };
      const baseline = await startBaseline(bytes);
      try {
        const times = new Map<string, number[]>(MEASURES.map((name) => [name, []]));
        for (let round = 0; round < WARMUP + RUNS; round += 1) {
          const measured = [
            await elapsed(() => JSON.stringify(payload)),
            await elapsed(() => baseline.poll('/prebuilt')),
            await elapsed(() => baseline.poll('/stringify')),
            await elapsed(() => service.poll(urlPath)),
            await changes.runtime().then(() => elapsed(() => service.poll(urlPath))),
            await changes.task().then(() => elapsed(() => service.poll(urlPath))),
          ];
          if (round >= WARMUP) measured.forEach((ms, index) => times.get(MEASURES[index]!)!.push(ms));
        }
        const [stringify, transport, stringifySend] = MEASURES.slice(0, 3).map((name) => median(times.get(name)!));
        const sent = payload.events ? `, ${payload.events.length} of them sent` : '';
        console.log(
          `\n${endpoint} at ${TASKS} tasks and ${EVENTS} events${sent}: ${bytes.length} bytes (medians of ${RUNS} rounds)`,
        );
        console.log(`${''.padEnd(44)} ms       x stringify  x stringify+send  own ms (less transport)`);
        for (const name of MEASURES) {
          const ms = median(times.get(name)!);
          const row = `${name.padEnd(44)} ${ms.toFixed(2).padEnd(8)}`;
          if (!name.startsWith('service')) {
            console.log(row);
            continue;
          }
          console.log(
            `${row} ${`${(ms / stringify!).toFixed(2)}x`.padEnd(12)} ${`${(ms / stringifySend!).toFixed(2)}x`.padEnd(17)} ` +
              `${(ms - transport!).toFixed(2)}`,
          );
        }
      } finally {
        baseline.stop();
      }
    }
    console.log(`service peak resident memory: ${residentMiB(service.pid)}`);
  } finally {
    await service.stop();
  }
}

async function sizes(): Promise<void> {
  console.log(`\nsnapshot size and time by events in the store (${TASKS} tasks; medians of 30)`);
  console.log('events   events sent  plain bytes  br bytes   gzip bytes  kept body  after a runtime change');
  for (const events of [1000, 10_000, 50_000]) {
    const service = await startSeeded({ tasks: TASKS, events });
    try {
      const plain = await service.get('/api/snapshot');
      const br = await service.get('/api/snapshot', { 'accept-encoding': 'br' });
      const gzip = await service.get('/api/snapshot', { 'accept-encoding': 'gzip' });
      const sent = (JSON.parse(plain.toString('utf8')) as { events: unknown[] }).events.length;
      const kept = await timeMedian(30, () => service.poll('/api/snapshot'));
      const change = runtimeChange(service);
      const rebuilt: number[] = [];
      for (let i = 0; i < 30; i += 1) {
        await change();
        rebuilt.push(await elapsed(() => service.poll('/api/snapshot')));
      }
      console.log(
        `${String(events).padEnd(8)} ${String(sent).padEnd(12)} ${String(plain.length).padEnd(12)} ` +
          `${String(br.length).padEnd(10)} ${String(gzip.length).padEnd(11)} ` +
          `${`${kept.toFixed(2)} ms`.padEnd(10)} ${median(rebuilt).toFixed(2)} ms`,
      );
    } finally {
      await service.stop();
    }
  }
}

await ratios();
await sizes();
