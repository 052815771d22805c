/**
 * The cost of a durable write: one task change through the store's change path (record, version,
 * event in one transaction), committed with synchronous=FULL (what the service uses: the WAL is
 * synced at every commit) against NORMAL (synced only at checkpoints), on this machine's disk.
 *
 *   node --import tsx bench/write-bench.ts [--writes 300]
 */
import { rmSync } from 'node:fs';
import path from 'node:path';
import { openStore, type Task } from '../src/store/index';
import { makeTempHq } from '../test/helpers/service';
import { option, median } from './support';
import { seedSyntheticWorkspace } from './synthetic-workspace';

const WRITES = option('writes', 300);

function perWrite(mode: 'FULL' | 'NORMAL'): number {
  const hq = makeTempHq('nimbrel-write-bench-');
  const store = openStore(hq);
  try {
    seedSyntheticWorkspace({ hq, store }, { tasks: 100, events: 1000 });
    store.db.pragma(`synchronous = ${mode}`);
    const times: number[] = [];
    for (let i = 0; i < WRITES; i += 1) {
      const task = store.get<Task>('tasks', `task-${(i % 100) + 1}`)!;
      const renamed: Task = { ...task, title: `Renamed ${i}`, updated_at: new Date().toISOString() };
      const began = performance.now();
      store.change('tasks', renamed, {
        type: 'task.updated',
        entity_type: 'task',
        entity_id: task.id,
        summary: `Updated task ${task.id}`,
      });
      times.push(performance.now() - began);
    }
    return median(times);
  } finally {
    store.close();
    rmSync(path.dirname(hq), { recursive: true, force: true });
  }
}

const normal = perWrite('NORMAL');
const full = perWrite('FULL');
console.log(`\ndurable write cost (${WRITES} task changes through store.change, medians)`);
console.log(`synchronous=NORMAL ${normal.toFixed(3)} ms per write`);
console.log(
  `synchronous=FULL   ${full.toFixed(3)} ms per write (${(full - normal).toFixed(3)} ms more, ${(full / normal).toFixed(1)}x)`,
);
