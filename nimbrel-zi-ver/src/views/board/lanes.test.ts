import { describe, expect, it } from 'vitest';
import { EMPTY_FILTERS, filterTasks, hasActiveFilters } from '../../model/board-filter';
import { makeSchedule, makeTask } from '../../test/fixtures';
import { boardSchedules, compareTasks, nextLimit, tasksByLane, visibleCards } from './lanes';

describe('filterTasks', () => {
  const tasks = [
    makeTask({ id: 'task-1', goal: 'Deploy the site', assignee_employee_id: 'dev', product_id: 'web' }),
    makeTask({ id: 'task-2', title: 'Write notes', status: 'running', assignee_employee_id: 'pm' }),
    makeTask({ id: 'task-3', schedule_id: 'schedule-1', status: 'reported' }),
    makeTask({ id: 'task-4', schedule_id: 'schedule-1', status: 'running' }),
  ];
  const ids = (query: string, filters = EMPTY_FILTERS) => filterTasks(tasks, query, filters).map((t) => t.id);

  it.each([
    ['  Deploy ', EMPTY_FILTERS, ['task-1']],
    ['dev', EMPTY_FILTERS, []],
    ['TASK-2', EMPTY_FILTERS, ['task-2']],
    ['', { ...EMPTY_FILTERS, status: 'reported' }, []],
    ['', { ...EMPTY_FILTERS, assignee: 'pm' }, ['task-2']],
    ['', { ...EMPTY_FILTERS, product: 'web' }, ['task-1']],
    ['', EMPTY_FILTERS, ['task-1', 'task-2', 'task-4']],
  ])('for the search %j and filters %j keeps %j', (query, filters, expected) => {
    expect(ids(query, filters)).toEqual(expected);
  });

  it.each([
    ['  ', EMPTY_FILTERS, false],
    [' x', EMPTY_FILTERS, true],
    ['', { ...EMPTY_FILTERS, product: 'web' }, true],
  ])('hasActiveFilters(%j, %j) is %s', (query, filters, active) => {
    expect(hasActiveFilters(query, filters)).toBe(active);
  });
});

describe('compareTasks', () => {
  const task = (id: string, updated_at: string, created_at = '2026-01-01T00:00:00Z') =>
    makeTask({ id, updated_at, created_at });

  it.each([
    ['the later update first', [task('a', '2026-01-01'), task('b', '2026-02-01')], ['b', 'a']],
    [
      'the later creation on equal updates',
      [task('a', '2026-01-05', '2026-01-02'), task('b', '2026-01-05', '2026-01-01')],
      ['a', 'b'],
    ],
    [
      'task-b before task-a when both times are equal',
      [task('task-a', 'x'), task('task-b', 'x')],
      ['task-b', 'task-a'],
    ],
    [
      'the creation time when an update does not parse',
      [task('a', 'soon', '2026-01-01'), task('b', '2026-03-01', '2026-02-01')],
      ['b', 'a'],
    ],
  ])('puts %s, alone and within a lane', (_case, tasks, order) => {
    expect([...tasks].sort(compareTasks).map((t) => t.id)).toEqual(order);
    expect(
      tasksByLane(tasks)
        .get(tasks[0].status)!
        .map((t) => t.id),
    ).toEqual(order);
  });

  it('groups tasks into the nine lanes and drops unknown statuses', () => {
    const lanes = tasksByLane([
      makeTask({ id: 'a', status: 'spec' }),
      makeTask({ id: 'b', status: 'weird' }),
    ]);
    expect([...lanes.keys()]).toHaveLength(9);
    expect(lanes.get('spec')!.map((t) => t.id)).toEqual(['a']);
  });
});

describe('lane limits', () => {
  it.each([
    [8, 6, 8],
    [8, 15, 8],
    [16, 30, 16],
    [16, 6, 8],
    [24, 20, 20],
  ])('a limit of %i with a total of %i becomes %i', (previous, total, limit) => {
    expect(nextLimit(previous, total)).toBe(limit);
  });

  it('gives the schedules the first places of the limit and the tasks the rest', () => {
    expect(visibleCards([1, 2, 3, 4, 5], [6, 7, 8, 9], 7)).toEqual({
      schedules: [1, 2, 3, 4, 5],
      tasks: [6, 7],
    });
    expect(visibleCards([1, 2, 3], [4], 2)).toEqual({ schedules: [1, 2], tasks: [] });
  });

  it('keeps only draft, active, specifying and failed-spec schedules on the board', () => {
    const statuses = ['draft', 'active', 'specifying', 'spec_failed', 'paused', 'archived', 'completed'];
    const kept = boardSchedules(statuses.map((status) => makeSchedule({ id: status, status })));
    expect(kept.map((s) => s.id)).toEqual(['draft', 'active', 'specifying', 'spec_failed']);
  });
});
