import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { lastCompleted, periodContaining, periodsDue, startingKey } from '../../src/engine/periodic/periods.ts';
import { renderPeriodicReport, reportPath } from '../../src/engine/periodic/report.ts';
import type { Task, WorkspaceEvent } from '../../src/store/index.ts';

const zone = 'Europe/Berlin';

describe('periods', () => {
  it('names days, ISO weeks and months in the zone', () => {
    const at = new Date('2026-12-31T23:30:00Z'); // 00:30 on 1 January in Berlin
    assert.equal(periodContaining('daily', at, zone).key, '2027-01-01');
    assert.equal(periodContaining('weekly', at, zone).key, '2026-W53');
    assert.equal(periodContaining('monthly', at, zone).key, '2027-01');
    assert.equal(lastCompleted('daily', at, zone).key, '2026-12-31');
    assert.equal(lastCompleted('monthly', at, zone).start.toISOString(), '2026-11-30T23:00:00.000Z');
  });

  it('reports each ended period once, from the one a new workspace starts in', () => {
    const start = new Date('2026-06-10T08:00:00Z');
    const baseline = startingKey('daily', start, zone);
    assert.deepEqual(periodsDue('daily', null, start, zone), []);
    assert.deepEqual(periodsDue('daily', baseline, start, zone), []);
    // The next morning the first day is due; once written, nothing more that day.
    const nextMorning = new Date('2026-06-11T06:00:00Z');
    assert.deepEqual(
      periodsDue('daily', baseline, nextMorning, zone).map((period) => period.key),
      ['2026-06-10'],
    );
    assert.deepEqual(periodsDue('daily', '2026-06-10', nextMorning, zone), []);
    // After three days down, each day that ended is due once, oldest first.
    const later = new Date('2026-06-14T06:00:00Z');
    assert.deepEqual(
      periodsDue('daily', '2026-06-10', later, zone).map((period) => period.key),
      ['2026-06-11', '2026-06-12', '2026-06-13'],
    );
  });
});

describe('periodic report', () => {
  it("sums up the period's tasks, reports, failures and spend", () => {
    const period = periodContaining('daily', new Date('2026-06-10T12:00:00Z'), zone);
    const event = (type: string, id: string): WorkspaceEvent => ({
      type,
      entity_type: 'task',
      entity_id: id,
      summary: '',
      timestamp: '2026-06-10T12:00:00Z',
    });
    const task = (id: string, extra: Partial<Task>): Task => ({ id, title: `Title ${id}`, ...extra }) as Task;
    const markdown = renderPeriodicReport({
      period,
      events: [
        event('task.created', 'task-1'),
        event('task.created', 'task-2'),
        event('task.run_finished', 'task-1'),
        event('task.failed', 'task-2'),
        event('schedule.task_created', 'schedule-1'),
      ],
      tasks: new Map([
        ['task-1', task('task-1', { report_path: 'reports/task-1.md' })],
        ['task-2', task('task-2', { failure_reason: 'timed out after 60 s' })],
      ]),
      spend_usd: 1.5,
      zone_name: zone,
    });
    assert.equal(reportPath(period), 'dashboards/2026-06-10-daily-report.md');
    assert.match(markdown, /^# Nimbrel Daily Report$/m);
    for (const line of [
      '- Tasks created: 2',
      '- Tasks reported: 1',
      '- Tasks failed: 1',
      '- Tasks created by schedules: 1',
      '- Spend: $1.50',
      '- task-1 Title task-1 — reports/task-1.md',
      '- task-2 Title task-2: timed out after 60 s',
    ]) {
      assert.ok(markdown.includes(line), line);
    }
  });
});
