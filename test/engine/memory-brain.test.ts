import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { beforeEach, describe, it, mock } from 'node:test';
import { consolidate } from '../../src/engine/brain/consolidate.ts';
import { lintPages } from '../../src/engine/brain/lint.ts';
import { applyPatch, createPatch } from '../../src/engine/brain/patches.ts';
import { writeOutcomeMemory, type TaskOutcome } from '../../src/engine/memory/entries.ts';
import { selectRelatedMemory } from '../../src/engine/memory/related.ts';
import { writeDocumentAtomic } from '../../src/engine/documents/write.ts';
import { DocumentIndex, type MemoryEntry } from '../../src/workspace/documents/index.ts';
import { parseMarkdown } from '../../src/workspace/markdown-meta.ts';

function outcome(
  id: string,
  status: TaskOutcome['status'],
  at: string,
  product: string | null = 'product-1',
): TaskOutcome {
  return {
    task: {
      id,
      title: `Work ${id}`,
      goal: `Goal of ${id}`,
      product_id: product,
      assignee_employee_id: 'emp-dev',
      workflow_id: 'default',
      attempt_count: 1,
      acceptance_criteria: ['It works'],
    },
    status,
    report_path: `reports/${id}.md`,
    summary: `Summary of ${id}`,
    risks: ['A risk'],
    next_steps: ['Next'],
    reason: status === 'reported' ? null : 'The adapter exited with status 2',
    product_name: product ? 'Atlas' : null,
    employee_name: 'Dev',
    at: new Date(at),
  };
}

const names = {
  products: new Map([['product-1', 'Atlas']]),
  employees: new Map([['emp-dev', 'Dev']]),
  workflows: new Map([['default', 'Default']]),
  taskWorkflows: new Map([
    ['task-1', 'default'],
    ['task-2', 'default'],
  ]),
};

let hq: string;
beforeEach(() => {
  hq = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-engine-'));
});

const read = (relative: string): string => fs.readFileSync(path.join(hq, relative), 'utf8');

describe('memory entries', () => {
  it('writes every kind with its entity, task and sources, and failure lessons only for failed runs', async () => {
    const reported = await writeOutcomeMemory(hq, outcome('task-1', 'reported', '2026-06-01T10:00:00Z'));
    assert.deepEqual(
      reported.map((entry) => [entry.kind, entry.entity_id]),
      [
        ['product-context', 'product-1'],
        ['employee-context', 'emp-dev'],
        ['ceo-brief', 'product-1'],
        ['decisions-summary', 'product-1'],
      ],
    );
    const failed = await writeOutcomeMemory(hq, outcome('task-2', 'failed', '2026-06-02T10:00:00Z'));
    assert.equal(failed.at(-1)?.kind, 'failure-lessons');
    assert.match(read('memory/failure-lessons/task-2.md'), /The adapter exited with status 2/);

    // Read back the way the memory view reads them.
    const entries = new DocumentIndex(hq).memory().filter((entry) => entry.task_id === 'task-1');
    assert.equal(entries.length, 4);
    const product = entries.find((entry) => entry.kind === 'product-context');
    assert.equal(product?.entity_id, 'product-1');
    assert.match(product?.excerpt ?? '', /## What Changed/);
    const { meta } = parseMarkdown(read(product?.path ?? ''));
    assert.equal(meta.sources, 'reports/task-1.md, tasks/task-1');
    assert.equal(meta.updated_at, '2026-06-01T10:00:00.000Z');
  });
});

describe('related memory', () => {
  const entry = (name: string, entity: string, updated: string, size = 10, kind = 'product-context'): MemoryEntry => ({
    path: `memory/${kind}/${name}.md`,
    title: name,
    kind,
    excerpt: name.padEnd(size, 'x'),
    updated_at: updated,
    task_id: name,
    entity_id: entity,
  });
  const entries = [
    entry('task-1', 'product-1', '2026-06-01'),
    entry('task-2', 'emp-dev', '2026-06-03'),
    entry('task-3', 'product-2', '2026-06-04'),
    entry('task-4', 'product-1', '2026-06-05'),
    entry('task-5', 'emp-other', '2026-06-06'),
    entry('task-6', 'product-1', '2026-06-02', 500),
  ];

  it('gives one entry per source and one per text, the most specific kind of a run first', () => {
    const query = { product_id: 'product-1', employee_id: 'emp-dev' };
    const repeated = [
      entry('task-7', 'product-1', '2026-06-07', 10, 'ceo-brief'),
      entry('task-7', 'product-1', '2026-06-07', 10, 'product-context'),
      entry('task-7', 'emp-dev', '2026-06-07', 10, 'employee-context'),
      { ...entry('task-8', 'product-1', '2026-06-08'), excerpt: 'the same words' },
      { ...entry('task-9', 'product-1', '2026-06-06'), excerpt: 'the same words' },
    ];
    assert.deepEqual(
      selectRelatedMemory(repeated, query).map((chosen) => chosen.path),
      ['memory/product-context/task-8.md', 'memory/product-context/task-7.md'],
    );
  });

  it('keeps the same product and employee, newest first, within the count and size limits', async () => {
    const query = { product_id: 'product-1', employee_id: 'emp-dev' };
    assert.deepEqual(
      selectRelatedMemory(entries, query).map((chosen) => chosen.task_id),
      ['task-4', 'task-2', 'task-6', 'task-1'],
    );
    assert.deepEqual(
      selectRelatedMemory(entries, { ...query, max_entries: 2 }).map((chosen) => chosen.task_id),
      ['task-4', 'task-2'],
    );
    assert.deepEqual(
      selectRelatedMemory(entries, { ...query, max_chars: 100 }).map((chosen) => chosen.task_id),
      ['task-4', 'task-2'],
    );
    assert.deepEqual(
      selectRelatedMemory(entries, { product_id: null, employee_id: 'nobody', task_id: 'task-5' }).map(
        (chosen) => chosen.task_id,
      ),
      ['task-5'],
    );
  });
});

describe('brain', () => {
  it('consolidates memory into pages with source counts and confidence, and changes nothing the second time', async () => {
    for (let index = 1; index <= 3; index += 1) {
      await writeOutcomeMemory(
        hq,
        outcome(`task-${index}`, index === 3 ? 'failed' : 'reported', `2026-06-0${index}T10:00:00Z`),
      );
    }
    const documents = new DocumentIndex(hq);
    const first = await consolidate(hq, documents.memory(), names, new Date('2026-06-04T00:00:00Z'));
    assert.ok(first.patches.length > 0);
    assert.ok(first.patches.every((patch) => patch.status === 'applied'));
    const pages = new Map(documents.brainPages().map((page) => [page.path, page]));
    // Each task gave a product context, a CEO brief and a decisions entry about the product.
    assert.equal(pages.get('brain/products/product-1.md')?.source_count, 9);
    assert.equal(pages.get('brain/products/product-1.md')?.confidence, 'medium');
    assert.equal(pages.get('brain/employees/emp-dev.md')?.source_count, 3);
    assert.equal(pages.get('brain/failure-lessons.md')?.source_count, 1);
    assert.equal(pages.get('brain/failure-lessons.md')?.confidence, 'low');
    assert.equal(pages.get('brain/company.md')?.kind, 'company_brain');
    assert.equal(pages.get('brain/workflows/default.md')?.source_count, 2);
    assert.equal((await lintPages(hq, [...pages.values()], new Date())).status, 'ok');

    const again = await consolidate(hq, documents.memory(), names, new Date('2026-06-04T00:01:00Z'));
    assert.deepEqual(again.patches, []);
  });

  it("keeps the user's corrections and leaves obsolete pages alone", async () => {
    await writeOutcomeMemory(hq, outcome('task-1', 'reported', '2026-06-01T10:00:00Z'));
    const documents = new DocumentIndex(hq);
    await consolidate(hq, documents.memory(), names, new Date());
    fs.appendFileSync(
      path.join(hq, 'brain/company.md'),
      '\n## Correction (2026-06-01T11:00:00Z)\n\nAtlas ships on Fridays.\n',
    );
    writeDocumentAtomic(hq, 'brain', 'brain/employees/emp-dev.md', '---\nstatus: obsolete\n---\n# Old\n\nGone.\n');
    await writeOutcomeMemory(hq, outcome('task-2', 'reported', '2026-06-02T10:00:00Z'));
    const result = await consolidate(hq, documents.memory(), names, new Date());
    assert.match(read('brain/company.md'), /Consolidated from 4 memory entries[\s\S]*Atlas ships on Fridays/);
    assert.equal(read('brain/employees/emp-dev.md'), '---\nstatus: obsolete\n---\n# Old\n\nGone.\n');
    assert.ok(!result.patches.some((patch) => patch.page === 'brain/employees/emp-dev.md'));
  });

  it('applies a patch written against the current page and rejects one whose page changed since', async () => {
    writeDocumentAtomic(hq, 'brain', 'brain/company.md', '# Company\n\nOld.\n');
    const good = await createPatch(hq, {
      page: 'brain/company.md',
      content: '# Company\n\nNew ~~~~ text.\n',
      reason: 'test',
      at: new Date(),
    });
    const stale = await createPatch(hq, {
      page: 'brain/company.md',
      content: '# Company\n\nOther.\n',
      reason: 'test',
      at: new Date(),
    });
    assert.deepEqual(await applyPatch(hq, good), {
      patch_path: good,
      page: 'brain/company.md',
      status: 'applied',
      reason: null,
    });
    assert.equal(read('brain/company.md'), '# Company\n\nNew ~~~~ text.\n');
    const rejected = await applyPatch(hq, stale);
    assert.equal(rejected.status, 'rejected');
    assert.match(rejected.reason ?? '', /changed after the patch was written/);
    assert.equal(read('brain/company.md'), '# Company\n\nNew ~~~~ text.\n');
    assert.equal(parseMarkdown(read(stale)).meta.status, 'rejected');
    assert.equal(parseMarkdown(read(good)).meta.status, 'applied');
    // A settled patch is not applied a second time.
    assert.equal((await applyPatch(hq, good)).status, 'rejected');
  });

  it('refuses to write outside the brain folder, through a symlink too', async () => {
    const outside = fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-outside-'));
    fs.mkdirSync(path.join(hq, 'brain'), { recursive: true });
    fs.symlinkSync(outside, path.join(hq, 'brain', 'products'));
    assert.throws(() => writeDocumentAtomic(hq, 'brain', 'brain/products/p.md', 'x'), /outside the brain\/ folder/);
    assert.throws(() => writeDocumentAtomic(hq, 'brain', 'brain/../runtime/x.md', 'x'), /\.\./);
    assert.deepEqual(fs.readdirSync(outside), []);
  });

  it('lint reports missing sources and obsolete pages', async () => {
    await writeOutcomeMemory(hq, outcome('task-1', 'reported', '2026-06-01T10:00:00Z'));
    const documents = new DocumentIndex(hq);
    await consolidate(hq, documents.memory(), names, new Date());
    fs.rmSync(path.join(hq, 'memory/ceo-brief/task-1.md'));
    const result = await lintPages(hq, documents.brainPages(), new Date());
    assert.equal(result.status, 'attention');
    assert.ok(result.issues.some((issue) => issue.path === 'brain/company.md' && /missing source/.test(issue.problem)));
  });
});

/** Every file and folder flushed through a handle while `run` runs; the `failAt`-th flush fails as a disk would. */
async function watchFlushes<T>(run: () => Promise<T>, failAt = 0): Promise<{ flushed: string[]; result: T }> {
  const flushed: string[] = [];
  const open = fsp.open;
  const watch = mock.method(fsp, 'open', async (...args: Parameters<typeof fsp.open>) => {
    const handle = await open(...args);
    const sync = handle.sync.bind(handle);
    handle.sync = async () => {
      flushed.push(String(args[0]));
      if (flushed.length === failAt) throw Object.assign(new Error('EIO: i/o error, fsync'), { code: 'EIO' });
      return sync();
    };
    return handle;
  });
  try {
    return { flushed, result: await run() };
  } finally {
    watch.mock.restore();
  }
}

/** Whatever a write left beside its documents: hidden temporaries. */
function temporariesUnder(folder: string): string[] {
  return fs
    .readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && entry.name.startsWith('.'))
    .map((entry) => entry.name);
}

describe('memory and brain pages on the disk', () => {
  it('are flushed with their folders before a write resolves', async () => {
    const { flushed, result } = await watchFlushes(async () => {
      await writeOutcomeMemory(hq, outcome('task-1', 'failed', '2026-06-01T10:00:00Z'));
      return consolidate(hq, new DocumentIndex(hq).memory(), names, new Date());
    });
    const written = [
      ...['products/product-1', 'failure-lessons', 'decisions'].map((folder) => `memory/${folder}/task-1.md`),
      ...result.patches.flatMap((patch) => [patch.page, patch.patch_path]),
    ];
    assert.ok(result.patches.some((patch) => patch.page === 'brain/failure-lessons.md'));
    for (const relative of written) {
      const file = path.join(hq, relative);
      const folder = path.dirname(file);
      const name = path.basename(file);
      assert.ok(
        flushed.some(
          (flushedPath) => path.dirname(flushedPath) === folder && path.basename(flushedPath).startsWith(`.${name}.`),
        ),
        `${relative} was renamed into place without being flushed`,
      );
      assert.ok(flushed.includes(folder), `the folder of ${relative} was not flushed after the rename`);
    }
    assert.match(read('brain/failure-lessons.md'), /Consolidated from 1 memory entry/);
  });

  it('stay whole when a flush fails in the middle of a consolidation', async () => {
    await writeOutcomeMemory(hq, outcome('task-1', 'reported', '2026-06-01T10:00:00Z'));
    await consolidate(hq, new DocumentIndex(hq).memory(), names, new Date());
    const pages = ['brain/company.md', 'brain/products/product-1.md', 'brain/employees/emp-dev.md', 'brain/index.md'];
    const before = new Map(pages.map((page) => [page, read(page)]));
    await writeOutcomeMemory(hq, outcome('task-2', 'failed', '2026-06-02T10:00:00Z'));
    const memory = new DocumentIndex(hq).memory();
    for (const failAt of [1, 3, 6]) {
      await assert.rejects(
        watchFlushes(() => consolidate(hq, memory, names, new Date()), failAt),
        /EIO/,
      );
      for (const page of pages) assert.equal(read(page), before.get(page), `${page} changed by a failed consolidation`);
      assert.ok(!fs.existsSync(path.join(hq, 'brain/failure-lessons.md')));
      assert.deepEqual(temporariesUnder(path.join(hq, 'brain')), []);
    }
    const after = await consolidate(hq, memory, names, new Date());
    assert.ok(after.patches.length > 0, 'a later consolidation still applies the change');
  });

  it('keep the old memory entry whole when its rewrite fails', async () => {
    await writeOutcomeMemory(hq, outcome('task-1', 'reported', '2026-06-01T10:00:00Z'));
    const entry = 'memory/products/product-1/task-1.md';
    const before = read(entry);
    const changed = { ...outcome('task-1', 'reported', '2026-06-03T10:00:00Z'), summary: 'A new summary' };
    await assert.rejects(
      watchFlushes(() => writeOutcomeMemory(hq, changed), 2),
      /EIO/,
    );
    assert.equal(read(entry), before);
    assert.deepEqual(temporariesUnder(path.join(hq, 'memory')), []);
  });
});
