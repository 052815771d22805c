/**
 * The upkeep against a real store in a temporary HQ, with its clock in the test's hands:
 * schedules fire, memory and the brain follow finished runs, periodic reports are written.
 */
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { afterEach, beforeEach, describe, it } from 'node:test';
import { writeContextPack } from '../../src/engine/documents/context-pack.ts';
import { relatedMemory } from '../../src/engine/documents/related-memory.ts';
import { Upkeep } from '../../src/engine/upkeep.ts';
import { openStore, type Schedule, type Store, type Task, type WorkspaceEvent } from '../../src/store/index.ts';
import { event, type Workspace } from '../../src/workspace/context.ts';
import { DocumentIndex } from '../../src/workspace/documents/index.ts';
import { createProduct } from '../../src/workspace/people.ts';
import { insertSchedule, parseScheduleRequest, runScheduleAction } from '../../src/workspace/schedules.ts';
import { payloadCaches, snapshotBody } from '../../src/workspace/snapshot.ts';

let hq: string;
let store: Store;
let workspace: Workspace;
let documents: DocumentIndex;
let clock: Date;
let upkeep: Upkeep;

beforeEach(() => {
  hq = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'nimbrel-upkeep-')), 'hq');
  store = openStore(hq);
  workspace = { hq, store };
  documents = new DocumentIndex(hq);
  clock = new Date('2026-06-01T08:00:00Z');
  upkeep = new Upkeep({ workspace, documents, now: () => clock, zone: 'UTC' });
});
afterEach(() => store.close());

function at(iso: string): ReturnType<Upkeep['tick']> {
  clock = new Date(iso);
  return upkeep.tick();
}

function newSchedule(schedule: Record<string, unknown>, productId: string | null = null): Schedule {
  return insertSchedule(workspace, {
    raw_idea: 'Write the daily digest of customer mail',
    product_id: productId,
    preferred_assignee_employee_id: 'ceo-agent',
    attachments: [],
    auto_generate_spec: true,
    schedule: parseScheduleRequest({ timezone: 'UTC', ...schedule }),
  });
}

const scheduleOf = (id: string): Schedule => store.get<Schedule>('schedules', id) as Schedule;
const taskOf = (id: string): Task => store.get<Task>('tasks', id) as Task;
const events = (): WorkspaceEvent[] => store.eventsAfter(0, 100_000).map((row) => row.event);
const snapshotOf = (): any =>
  JSON.parse(Buffer.concat(snapshotBody(workspace, documents, payloadCaches()).parts).toString('utf8'));

describe('schedules', () => {
  it('fire at their time with the run fields, and runs missed while down fire once', async () => {
    const schedule = newSchedule({ cadence: 'daily', next_run_at: '2026-06-01T09:00:00Z' });
    assert.equal(schedule.status, 'active');
    assert.deepEqual((await at('2026-06-01T08:59:59Z')).fired, []);

    const [first] = (await at('2026-06-01T09:00:00Z')).fired;
    const task = taskOf(first.task_id);
    assert.equal(task.status, 'assigned');
    assert.equal(task.assignee_employee_id, 'ceo-agent');
    assert.equal(task.schedule_id, schedule.id);
    assert.equal(task.schedule_run_id, `${schedule.id}-run-1`);
    assert.equal(task.run_index, 1);
    assert.equal(task.scheduled_for, '2026-06-01T09:00:00.000Z');
    assert.equal(task.template_version, 1);
    assert.equal(task.goal, schedule.task_template?.goal);
    assert.equal(scheduleOf(schedule.id).next_run_at, '2026-06-02T09:00:00.000Z');
    const created = events().find((event) => event.type === 'schedule.task_created');
    assert.equal(created?.summary, `Schedule ${schedule.id} created task ${task.id}`);
    assert.equal(created?.entity_type, 'schedule');
    assert.deepEqual((await at('2026-06-01T09:30:00Z')).fired, [], 'a run fires once');

    // Down from the 1st to the 5th: one run, then the next one after now.
    const missed = (await at('2026-06-05T10:00:00Z')).fired;
    assert.equal(missed.length, 1);
    const after = scheduleOf(schedule.id);
    assert.equal(after.next_run_at, '2026-06-06T09:00:00.000Z');
    assert.deepEqual(
      after.run_history.map((run) => [run.schedule_run_id, run.task_id, run.status]),
      [
        [`${schedule.id}-run-1`, first.task_id, 'assigned'],
        [`${schedule.id}-run-2`, missed[0].task_id, 'assigned'],
      ],
    );
  });

  it('weekly and monthly keep their day; once and a passed end_at complete the schedule', async () => {
    const weekly = newSchedule({ cadence: 'weekly', next_run_at: '2026-06-03T09:00:00Z' });
    const monthly = newSchedule({ cadence: 'monthly', next_run_at: '2026-06-30T09:00:00Z' });
    const once = newSchedule({ cadence: 'once', next_run_at: '2026-06-01T09:00:00Z' });
    const ending = newSchedule({
      cadence: 'daily',
      next_run_at: '2026-06-01T09:00:00Z',
      end_at: '2026-06-02T08:00:00Z',
    });
    await at('2026-06-30T09:00:00Z');
    assert.equal(scheduleOf(weekly.id).next_run_at, '2026-07-01T09:00:00.000Z');
    assert.equal(scheduleOf(monthly.id).next_run_at, '2026-07-30T09:00:00.000Z');
    for (const id of [once.id, ending.id]) {
      assert.equal(scheduleOf(id).status, 'completed');
      assert.equal(scheduleOf(id).run_history.length, 1);
    }
    assert.deepEqual(
      (await at('2026-08-30T09:00:00Z')).fired.map((run) => run.schedule_id).sort(),
      [monthly.id, weekly.id].sort(),
    );
  });

  it('a paused or archived schedule does not fire; a resumed one does', async () => {
    const schedule = newSchedule({ cadence: 'daily', next_run_at: '2026-06-01T09:00:00Z' });
    runScheduleAction(workspace, schedule.id, 'pause');
    assert.deepEqual((await at('2026-06-01T09:00:00Z')).fired, []);
    runScheduleAction(workspace, schedule.id, 'resume');
    assert.equal((await at('2026-06-01T09:00:01Z')).fired.length, 1);
    runScheduleAction(workspace, schedule.id, 'archive');
    assert.deepEqual((await at('2026-06-03T09:00:00Z')).fired, []);
    assert.equal(scheduleOf(schedule.id).run_history.length, 1);
  });

  it('refuses an unknown time zone with a clear message', async () => {
    assert.throws(
      () => parseScheduleRequest({ cadence: 'daily', timezone: 'Europe/Atlantis' }),
      /"Europe\/Atlantis" is not a known time zone/,
    );
  });
});

/** What engine I leaves when a run ends: the report, the task's new status and its event. */
function finishRun(taskId: string, status: 'reported' | 'failed', summary: string): void {
  const reportPath = `reports/${taskId}.md`;
  fs.mkdirSync(path.join(hq, 'reports'), { recursive: true });
  fs.writeFileSync(
    path.join(hq, reportPath),
    `# Task Report\n\n## summary\n\n${summary}\n\n## risks\n\n- Mail volume may double\n\n## next_steps\n\n- Add a spam filter\n`,
  );
  store.transaction(() => {
    const task = taskOf(taskId);
    const changes =
      status === 'reported' ? { report_path: reportPath } : { failure_reason: 'The adapter timed out after 60 s' };
    const finished: Task = { ...task, ...changes, status, attempt_count: 1, cost_usd: 0.25 };
    store.change(
      'tasks',
      finished,
      event(
        status === 'reported' ? 'task.run_finished' : 'task.failed',
        'task',
        taskId,
        `Task ${taskId} moved to ${status}`,
      ),
    );
  });
}

describe('memory, brain and reports after runs', () => {
  it('writes memory and brain pages after each finished run and feeds them to the next run', async () => {
    // Events carry the real time; the clock starts today, so the daily report covers them.
    const today = new Date();
    clock = today;
    await upkeep.tick();
    const product = createProduct(workspace, { name: 'Mailroom' });
    const schedule = newSchedule({ cadence: 'daily', next_run_at: today.toISOString() }, product.id);
    const [first] = (await upkeep.tick()).fired;
    finishRun(first.task_id, 'reported', 'Sorted 40 mails into three queues.');
    const result = await upkeep.tick();
    assert.equal(result.memory_entries, 4);
    assert.ok(result.consolidated);

    const snapshot = snapshotOf();
    const kinds = snapshot.memory
      .filter((entry: { task_id?: string }) => entry.task_id === first.task_id)
      .map((entry: { kind: string; entity_id: string }) => `${entry.kind}:${entry.entity_id}`)
      .sort();
    assert.deepEqual(kinds, [
      `ceo-brief:${product.id}`,
      `decisions-summary:${product.id}`,
      'employee-context:ceo-agent',
      `product-context:${product.id}`,
    ]);
    const productPage = snapshot.brain.pages.find(
      (page: { path: string }) => page.path === `brain/products/${product.id}.md`,
    );
    assert.equal(productPage.source_count, 3);
    assert.equal(productPage.kind, 'product_brain');
    assert.equal(productPage.confidence, 'low', 'the entries of one run are one source');
    assert.equal(snapshot.brain.lint_status.status, 'ok');
    assert.ok(snapshot.brain.recent_patches.length >= 4);
    // The run's memory and the brain's update are one line each in the feed, with their counts;
    // what each patch did is in the brain's log.
    const internal = snapshot.events
      .filter((event: WorkspaceEvent) => /^(brain|memory)\./.test(event.type ?? ''))
      .map((event: WorkspaceEvent) => [event.type, event.entity_type, event.entity_id, event.summary]);
    const pagesUpdated = new Set(snapshot.brain.recent_patches.map((patch: { title: string }) => patch.title)).size;
    assert.deepEqual(internal, [
      ['brain.consolidate.completed', 'company', 'brain', `Brain updated: ${pagesUpdated} pages`],
      ['memory.appended', 'task', first.task_id, `Memory written for ${first.task_id}: 4 entries`],
    ]);
    const log = fs.readFileSync(path.join(hq, 'brain', 'log.md'), 'utf8');
    assert.equal(log.match(/ consolidated brain\/\S+\.md \(brain\/patches\/\S+\.md\)$/gm)?.length, pagesUpdated);
    const run = snapshot.schedules.find((entry: Schedule) => entry.id === schedule.id);
    assert.equal(run.run_history[0].status, 'reported');
    assert.equal(run.last_report_path, `reports/${first.task_id}.md`);

    // The second run is given what the first one left about the product and the employee.
    clock = new Date(Date.parse(scheduleOf(schedule.id).next_run_at));
    const [second] = (await upkeep.tick()).fired;
    const next = taskOf(second.task_id);
    const memory = relatedMemory(documents, next);
    // One entry speaks for the earlier run: the most specific of the four it left.
    assert.deepEqual(
      memory.map((entry) => entry.path),
      [`memory/products/${product.id}/${first.task_id}.md`],
    );
    const pack = fs.readFileSync(
      path.join(hq, writeContextPack(hq, next, product, memory, 1, clock.toISOString())),
      'utf8',
    );
    assert.match(pack, new RegExp(`memory/products/${product.id}/${first.task_id}\\.md`));

    // A failed run adds its failure lesson, and the failure-lessons page appears.
    finishRun(second.task_id, 'failed', '');
    await upkeep.tick();
    assert.match(
      fs.readFileSync(path.join(hq, `memory/failure-lessons/${second.task_id}.md`), 'utf8'),
      /The adapter timed out after 60 s/,
    );
    assert.match(fs.readFileSync(path.join(hq, 'brain/failure-lessons.md'), 'utf8'), /source_count: 1/);
  });

  it('writes the daily report once, after the day ends, and catches up after downtime', async () => {
    const today = new Date();
    clock = today;
    await upkeep.tick();
    newSchedule({ cadence: 'once', next_run_at: today.toISOString() });
    const [run] = (await upkeep.tick()).fired;
    finishRun(run.task_id, 'reported', 'Done.');
    await upkeep.tick();
    const dayKey = today.toISOString().slice(0, 10);
    assert.equal(
      fs.existsSync(path.join(hq, `dashboards/${dayKey}-daily-report.md`)),
      false,
      'not before the day ends',
    );

    const tomorrow = new Date(Date.parse(`${dayKey}T00:00:00Z`) + 86_400_000 + 3_600_000);
    clock = tomorrow;
    const written = (await upkeep.tick()).reports;
    assert.ok(written.includes(`dashboards/${dayKey}-daily-report.md`));
    const report = fs.readFileSync(path.join(hq, `dashboards/${dayKey}-daily-report.md`), 'utf8');
    assert.match(report, /^# Nimbrel Daily Report$/m);
    for (const line of [
      '- Tasks created: 1',
      '- Tasks reported: 1',
      '- Tasks created by schedules: 1',
      '- Spend: $0.25',
    ]) {
      assert.ok(report.includes(line), line);
    }
    assert.ok(report.includes(`- ${run.task_id} Write the daily digest of customer mail — reports/${run.task_id}.md`));
    assert.deepEqual((await upkeep.tick()).reports, [], 'once per day');

    // Three quiet days down: only the latest of them is written, once.
    clock = new Date(tomorrow.getTime() + 3 * 86_400_000);
    const caughtUp = (await upkeep.tick()).reports.filter((file) => file.endsWith('daily-report.md'));
    assert.equal(caughtUp.length, 1);
    const snapshot = snapshotOf();
    assert.ok(snapshot.dashboards.some((doc: { title: string }) => doc.title === 'Nimbrel Daily Report'));
    assert.ok(snapshot.events.some((event: WorkspaceEvent) => event.type === 'report.daily'));
  });
});
