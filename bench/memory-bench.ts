/**
 * Memory and brain benchmark: the time of one brain consolidation (with its lint) and of choosing
 * the related memory for one run, at 100, 1,000, 5,000 (about 1,000 reports) and 10,000 memory
 * entries. Each figure is also given per entry and as a growth factor against the previous size:
 * time ratio divided by size ratio, so 1.0 is linear growth and more than 1 is faster than linear.
 * The baseline is listing the memory (the walk every consolidation starts with), measured in the
 * same run. Beside each consolidation, the longest the event loop was held meanwhile (the longest
 * gap of a timer that should fire every millisecond): how long a request to the service could be held up by it.
 *
 *   npm run bench:memory [-- --sizes 100,1000,5000,10000]
 */
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { consolidate } from '../src/engine/brain/consolidate';
import { lintPages } from '../src/engine/brain/lint';
import type { PageNames } from '../src/engine/brain/pages';
import { writeOutcomeMemory, type TaskOutcome } from '../src/engine/memory/entries';
import { selectRelatedMemory } from '../src/engine/memory/related';
import { DocumentIndex } from '../src/workspace/documents/index';

const sizesArg = process.argv.indexOf('--sizes');
const SIZES = sizesArg >= 0 ? process.argv[sizesArg + 1].split(',').map(Number) : [100, 1000, 5000, 10_000];
const PRODUCTS = 20;
const EMPLOYEES = 10;
const CHOICE_RUNS = 50;

function outcome(index: number): TaskOutcome {
  const failed = index % 4 === 3;
  return {
    task: {
      id: `task-${index}`,
      title: `Work item ${index}`,
      goal: `Deliver item ${index}`,
      product_id: `product-${index % PRODUCTS}`,
      assignee_employee_id: `emp-${index % EMPLOYEES}`,
      workflow_id: 'default',
      attempt_count: 1,
      acceptance_criteria: ['It works', 'It is documented'],
    },
    status: failed ? 'failed' : 'reported',
    report_path: `reports/task-${index}.md`,
    summary: `Item ${index} was delivered with its notes and a short test log.`,
    risks: ['The vendor API may change'],
    next_steps: ['Watch the error rate'],
    reason: failed ? 'The adapter timed out' : null,
    product_name: `Product ${index % PRODUCTS}`,
    employee_name: `Employee ${index % EMPLOYEES}`,
    at: new Date(Date.UTC(2026, 0, 1) + index * 60_000),
  };
}

function names(reports: number): PageNames {
  return {
    products: new Map(Array.from({ length: PRODUCTS }, (_, n) => [`product-${n}`, `Product ${n}`])),
    employees: new Map(Array.from({ length: EMPLOYEES }, (_, n) => [`emp-${n}`, `Employee ${n}`])),
    workflows: new Map([['default', 'Default']]),
    taskWorkflows: new Map(Array.from({ length: reports }, (_, n) => [`task-${n}`, 'default'])),
  };
}

function timeMs(run: () => void): number {
  const start = performance.now();
  run();
  return performance.now() - start;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** The time of `run` and the longest the event loop was held meanwhile (a 1 ms timer's longest gap). */
async function timeWithLoopDelay(run: () => Promise<unknown>): Promise<{ ms: number; maxDelayMs: number }> {
  let last = performance.now();
  let longest = 0;
  const ticker = setInterval(() => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
  }, 1);
  await sleep(10);
  longest = 0;
  const start = performance.now();
  await run();
  const ms = performance.now() - start;
  // A loop held to the very end shows at the ticker's next beat.
  await sleep(5);
  clearInterval(ticker);
  return { ms, maxDelayMs: longest };
}

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

interface Row {
  entries: number;
  reports: number;
  listing: number;
  consolidation: number;
  maxDelay: number;
  choice: number;
}

const hq = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-memory-bench-'));
const rows: Row[] = [];
let reports = 0;
let entries = 0;
try {
  for (const size of SIZES) {
    while (entries < size) entries += (await writeOutcomeMemory(hq, outcome(reports++))).length;
    const documents = new DocumentIndex(hq);
    documents.memory(); // read every entry once, as the running service has
    const listing = median(Array.from({ length: 5 }, () => timeMs(() => documents.memory())));
    // The brain is up to date, then one more report arrives and is consolidated, with the memory
    // index warm as in the running service.
    await consolidate(hq, documents.memory(), names(reports), new Date());
    entries += (await writeOutcomeMemory(hq, outcome(reports++))).length;
    const pageNames = names(reports);
    const { ms: consolidation, maxDelayMs: maxDelay } = await timeWithLoopDelay(async () => {
      // Listed as the service does before a consolidation.
      const memory = await documents.memoryAsync();
      await consolidate(hq, memory, pageNames, new Date());
      await lintPages(hq, documents.brainPages(), new Date());
    });
    const choice = median(
      Array.from({ length: CHOICE_RUNS }, (_, run) =>
        timeMs(() =>
          selectRelatedMemory(documents.memory(), {
            product_id: `product-${run % PRODUCTS}`,
            employee_id: `emp-${run % EMPLOYEES}`,
            task_id: `task-${run}`,
          }),
        ),
      ),
    );
    rows.push({ entries, reports, listing, consolidation, maxDelay, choice });
  }
} finally {
  fs.rmSync(hq, { recursive: true, force: true });
}

const fixed = (value: number, digits = 1): string => value.toFixed(digits);
console.log(
  'entries  reports  listing ms  consolidation ms (x listing, growth)  max loop delay ms  related-memory choice ms (x listing, growth)',
);
rows.forEach((row, index) => {
  const previous = rows[index - 1];
  const growth = (now: number, before: number | undefined): string =>
    previous && before ? fixed(now / before / (row.entries / previous.entries), 2) : '-';
  console.log(
    [
      String(row.entries).padStart(7),
      String(row.reports).padStart(8),
      fixed(row.listing).padStart(11),
      `${fixed(row.consolidation).padStart(17)} (${fixed(row.consolidation / row.listing)}x, ${growth(row.consolidation, previous?.consolidation)})`,
      fixed(row.maxDelay).padStart(17),
      `${fixed(row.choice, 2).padStart(14)} (${fixed(row.choice / row.listing, 2)}x, ${growth(row.choice, previous?.choice)})`,
    ].join('  '),
  );
});
console.log('growth = (time ratio) / (entries ratio) against the previous row: 1.0 is linear.');
