/**
 * The cost of reading one period's events for a periodic report: through the index on the
 * events' time, against the baseline of scanning the whole log in pages and filtering by time,
 * measured in the same run on the same database.
 *
 *   node --import tsx bench/periodic-bench.ts [--events 200000]
 */
import { rmSync } from 'node:fs';
import path from 'node:path';
import { periodContaining } from '../src/engine/periodic/periods';
import { eventsOfPeriod } from '../src/engine/periodic/report';
import { openStore, type Store, type WorkspaceEvent } from '../src/store/index';
import { makeTempHq } from '../test/helpers/service';
import { median, option } from './support';

const EVENTS = option('events', 200_000);
const RUNS = 7;
const MINUTE_MS = 60_000;
const FIRST = Date.parse('2026-01-01T00:00:00.000Z');

/** One event a minute from FIRST on. */
function fillLog(store: Store): void {
  store.transaction(() => {
    for (let i = 0; i < EVENTS; i += 1) {
      store.appendEvent({
        type: 'task.updated',
        entity_type: 'task',
        entity_id: `task-${i % 500}`,
        summary: `Task task-${i % 500} moved to assigned`,
        timestamp: new Date(FIRST + i * MINUTE_MS).toISOString(),
      });
    }
  });
}

/** The baseline: every event of the log read in pages, kept when stamped in the period. */
function scanWholeLog(store: Store, from: number, to: number): WorkspaceEvent[] {
  const found: WorkspaceEvent[] = [];
  for (let seq = 0; ;) {
    const rows = store.eventsAfter(seq, 5000);
    if (rows.length === 0) return found;
    for (const row of rows) {
      const at = Date.parse(row.event.timestamp);
      if (at >= from && at < to) found.push(row.event);
    }
    seq = rows[rows.length - 1].seq;
  }
}

function timed(fn: () => WorkspaceEvent[]): { ms: number; count: number } {
  const times: number[] = [];
  let count = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const began = performance.now();
    count = fn().length;
    times.push(performance.now() - began);
  }
  return { ms: median(times), count };
}

const hq = makeTempHq('nimbrel-periodic-bench-');
const store = openStore(hq);
try {
  fillLog(store);
  // The last whole day of the log, as the daily report of a busy workspace reads it.
  const period = periodContaining('daily', new Date(FIRST + (EVENTS - 2000) * MINUTE_MS), 'UTC');
  const [from, to] = [period.start.toISOString(), period.end.toISOString()];
  const scan = timed(() => scanWholeLog(store, period.start.getTime(), period.end.getTime()));
  const indexed = timed(() => eventsOfPeriod(store.eventsBetween(from, to), period));
  if (scan.count !== indexed.count) throw new Error(`the two reads disagree: ${scan.count} and ${indexed.count}`);
  console.log(`periodic report, one day's ${indexed.count} events out of ${EVENTS}:`);
  console.log(`  baseline, whole log scanned   ${scan.ms.toFixed(1)} ms`);
  console.log(
    `  time index                    ${indexed.ms.toFixed(2)} ms  (${(scan.ms / indexed.ms).toFixed(0)}x faster)`,
  );
} finally {
  store.close();
  rmSync(path.dirname(hq), { recursive: true, force: true });
}
