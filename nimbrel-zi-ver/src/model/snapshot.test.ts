import { describe, expect, it } from 'vitest';
import { makeBoard, makeSchedule, makeSnapshot, makeTask } from '../test/fixtures';
import { isSpecPending, actionKey } from './actions';
import { EMPTY_FILTERS, filterTasks, hasActiveFilters, specPatchOf } from './board-filter';
import { boardPollInterval, countOf, keepPendingSpecIds, mergeBoard, pruneSelection } from './snapshot';

describe('mergeBoard', () => {
  it('drops the update while there is no snapshot', () => {
    expect(mergeBoard(null, makeBoard())).toBeNull();
  });

  it('replaces the polled members and keeps the rest of the last full snapshot', () => {
    const current = makeSnapshot({
      tasks: [makeTask({ id: 'old' })],
      employees: [{ id: 'dev', name: 'Dev' } as never],
      events: [{ type: 'task.created' }],
      brain: { pages: [], recent_context_packs: [], recent_patches: [] },
    });
    const update = makeBoard({
      runtime: { alive: true },
      tasks: [makeTask({ id: 'new', status: 'running' })],
      schedules: [makeSchedule({ id: 's1' })],
      confirmations: [{ id: 'c1', status: 'pending', action: 'spec', task_id: 'new', target_status: 'spec' }],
      reports: [{ path: 'reports/a.md', title: 'A', updated_at: '', excerpt: '' }],
    });
    const merged = mergeBoard(current, update)!;
    expect(merged.tasks.map((t) => t.id)).toEqual(['new']);
    expect(merged.runtime.alive).toBe(true);
    expect(merged.generated_at).toBe(update.generated_at);
    expect(merged.schedules).toBe(update.schedules);
    expect(merged.confirmations).toBe(update.confirmations);
    expect(merged.reports).toBe(update.reports);
    expect(merged.employees).toBe(current.employees);
    expect(merged.events).toBe(current.events);
    expect(merged.brain).toBe(current.brain);
  });

  it('overlays counts member by member, leaving members the update lacks', () => {
    const current = makeSnapshot({ counts: { running_tasks: 1, reports: 9 } });
    const merged = mergeBoard(current, makeBoard({ counts: { running_tasks: 3 } }))!;
    expect(merged.counts).toEqual({ running_tasks: 3, reports: 9 });
  });

  it('overlays versions only when the snapshot has them', () => {
    const withVersions = mergeBoard(
      makeSnapshot({ entity_versions: { tasks: 1, schedules: 1, employees: 4, products: 2 } }),
      makeBoard({ entity_versions: { tasks: 2, schedules: 3, employees: 5, products: 7 } }),
    )!;
    // Employees and products are not in the update, so their versions stay with their records.
    expect(withVersions.entity_versions).toEqual({ tasks: 2, schedules: 3, employees: 4, products: 2 });

    const without = mergeBoard(
      makeSnapshot({ entity_versions: undefined }),
      makeBoard({ entity_versions: { tasks: 2 } }),
    )!;
    expect(without).not.toHaveProperty('entity_versions');
  });
});

describe('selection and pending specs', () => {
  it.each([
    [null, ['a'], null],
    ['a', ['a', 'b'], 'a'],
    ['gone', ['a'], null],
  ])('selection %j over %j becomes %j', (selected, ids, expected) => {
    expect(
      pruneSelection(
        selected,
        ids.map((id) => ({ id })),
      ),
    ).toBe(expected);
  });

  it('keeps only ids of tasks that are still ideas without a failed spec in the update', () => {
    const tasks = [
      makeTask({ id: 'i1', status: 'idea' }),
      makeTask({ id: 'i2', status: 'spec' }),
      makeTask({ id: 'i4', status: 'idea' }),
      makeTask({ id: 'i5', status: 'idea', spec_error: 'context must be a text' }),
    ];
    expect(keepPendingSpecIds(['i1', 'i2', 'i3', 'i5'], tasks)).toEqual(['i1']);
    const unchanged = ['i1', 'i4'];
    expect(keepPendingSpecIds(unchanged, tasks)).toBe(unchanged);
  });

  it('counts a spec as pending while its action runs or while it awaits generation', () => {
    expect(isSpecPending({ id: 't1' }, actionKey('task', 't1', 'spec'), [])).toBe(true);
    expect(isSpecPending({ id: 't1' }, actionKey('task', 't2', 'spec'), ['t1'])).toBe(true);
    expect(isSpecPending({ id: 't1' }, actionKey('task', 't1', 'archive'), [])).toBe(false);
    expect(isSpecPending({ id: 't1', spec_pending: true }, null, [])).toBe(true);
    expect(actionKey('idea', 'create', 'refresh')).toBe('idea:create:refresh');
  });
});

describe('boardPollInterval', () => {
  it.each([
    [false, ['idea', 'reported'], 6000],
    [true, [], 2000],
    [false, ['idea', 'assigned'], 2000],
    [false, ['running'], 2000],
    [false, ['blocked', 'failed', 'spec'], 6000],
  ])('alive=%s with tasks %j polls every %i ms', (alive, statuses, period) => {
    const tasks = statuses.map((status, index) => makeTask({ id: `t${index}`, status }));
    expect(boardPollInterval({ runtime: { alive }, tasks })).toBe(period);
  });
});

describe('countOf', () => {
  it('uses the figure the service gives and computes the missing ones from the lists', () => {
    const snapshot = makeSnapshot({
      counts: { running_tasks: 5 },
      tasks: [makeTask({ id: 'a', status: 'running' })],
      reports: [{ path: 'r', title: '', updated_at: '', excerpt: '' }],
      schedules: [makeSchedule({ id: 's', status: 'active' }), makeSchedule({ id: 't', status: 'paused' })],
    });
    expect(countOf(snapshot, 'running_tasks')).toBe(5);
    expect(countOf(snapshot, 'reports')).toBe(1);
    expect(countOf(snapshot, 'active_schedules')).toBe(1);
  });
});

describe('filterTasks', () => {
  const tasks = [
    makeTask({ id: 'task-1', title: 'Write Landing copy', assignee_employee_id: 'dev', product_id: 'web' }),
    makeTask({ id: 'task-2', goal: 'Ship the CLI', status: 'running', assignee_employee_id: 'pm' }),
    makeTask({ id: 'task-3', schedule_id: 's1', status: 'reported', title: 'landing run' }),
    makeTask({ id: 'task-4', schedule_id: 's1', status: 'running', title: 'landing run 2' }),
  ];
  const ids = (list: { id: string }[]) => list.map((task) => task.id);

  it.each([
    ['', EMPTY_FILTERS, ['task-1', 'task-2', 'task-4']],
    ['  LANDING ', EMPTY_FILTERS, ['task-1', 'task-4']],
    ['cli', EMPTY_FILTERS, ['task-2']],
    ['task-2', EMPTY_FILTERS, ['task-2']],
    ['', { ...EMPTY_FILTERS, assignee: 'dev' }, ['task-1']],
    ['', { ...EMPTY_FILTERS, product: 'web' }, ['task-1']],
    ['', { ...EMPTY_FILTERS, status: 'running' }, ['task-2', 'task-4']],
  ])('query %j with filters %j keeps %j', (query, filters, expected) => {
    expect(ids(filterTasks(tasks, query, filters))).toEqual(expected);
  });

  it('reports active filters only for non-blank text or a set filter', () => {
    expect(hasActiveFilters('   ', EMPTY_FILTERS)).toBe(false);
    expect(hasActiveFilters('x', EMPTY_FILTERS)).toBe(true);
    expect(hasActiveFilters('', { ...EMPTY_FILTERS, status: 'idea' })).toBe(true);
  });
});

describe('specPatchOf', () => {
  it.each([
    [{ spec_patch: { goal: 'g' } }, { goal: 'g' }],
    [{ spec_patch: ['goal'] }, undefined],
    [[{ spec_patch: { goal: 'g' } }], undefined],
    [null, undefined],
    [{}, undefined],
  ])('reads %j as %j', (payload, patch) => {
    expect(specPatchOf(payload)).toEqual(patch);
  });
});
