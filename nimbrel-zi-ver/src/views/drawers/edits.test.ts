import { describe, expect, it } from 'vitest';
import { makeSchedule, makeTask } from '../../test/fixtures';
import type { MemoryEntry } from '../../model/types';
import {
  invalidTaskNumbers,
  relatedMemory,
  scheduleEditForm,
  schedulePatch,
  taskEditForm,
  taskPatch,
  type TaskEditForm,
} from './edits';

const NOW = new Date('2026-05-01T08:00:00Z');

describe('taskPatch', () => {
  const opened = taskEditForm(
    makeTask({ id: 'task-1', product_id: 'web', title: 'T', timeout_seconds: 600, max_attempts: 1 }),
  );

  it('sends nothing when nothing was changed', () => {
    expect(taskPatch(opened, { ...opened })).toEqual({});
  });

  it('sends only the changed title, not the spec fields the service filled in since the dialog opened', () => {
    // The dialog opened on a bare idea; the automatic spec then arrived with a poll.
    const bare = taskEditForm(makeTask({ id: 'task-1', goal: '', scope: [] }));
    const form = { ...bare, title: 'Renamed' };
    expect(taskPatch(bare, form)).toEqual({ title: 'Renamed' });
  });

  it.each<[string, Partial<TaskEditForm>, Record<string, unknown>]>([
    ['a cleared product as null', { product_id: '' }, { product_id: null }],
    [
      'typed numbers as numbers',
      { timeout_seconds: '90', max_attempts: '3' },
      { timeout_seconds: 90, max_attempts: 3 },
    ],
    ['a changed list', { scope: ['a', 'b'] }, { scope: ['a', 'b'] }],
  ])('sends %s', (_, change, expected) => {
    expect(taskPatch(opened, { ...opened, ...change })).toEqual(expected);
  });

  it('never sends the id, status or times', () => {
    const patch = taskPatch(opened, { ...opened, id: 'x', status: 'done', updated_at: 'now', title: 'U' });
    expect(patch).toEqual({ title: 'U' });
  });

  it.each([
    ['', ['timeout_seconds']],
    ['-', ['timeout_seconds']],
    ['ten', ['timeout_seconds']],
    ['1.', []],
    ['-5', []],
  ])('finds the timeout text %j invalid: %j', (text, invalid) => {
    expect(invalidTaskNumbers({ timeout_seconds: text, max_attempts: '2' })).toEqual(invalid);
  });
});

describe('schedulePatch', () => {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  const opened = scheduleEditForm(makeSchedule({ id: 's1', next_run_at: '2026-06-01T09:30:00Z' }));

  it('sends only the changed name, not the next run the dialog opened with', () => {
    expect(schedulePatch(opened, { ...opened, name: 'Weekly digest' })).toEqual({ name: 'Weekly digest' });
  });

  it('sends the current moment for a cleared next run, null for a cleared end and the browser zone', () => {
    const withEnd = { ...opened, end_at: '2026-07-01T10:00' };
    const form = { ...withEnd, next_run_at: '', end_at: '', timezone: '' };
    expect(schedulePatch(withEnd, form, () => NOW)).toEqual({
      next_run_at: NOW.toISOString(),
      end_at: null,
      timezone: zone,
    });
  });

  it('round-trips stored times through the inputs and shows a time that does not parse as empty', () => {
    const schedule = makeSchedule({ id: 's1', next_run_at: '2026-06-01T09:30:00Z', end_at: 'later' });
    const form = scheduleEditForm(schedule);
    expect(form.end_at).toBe('');
    const moved = { ...form, next_run_at: `${form.next_run_at.slice(0, -2)}31` };
    expect(schedulePatch(form, moved).next_run_at).toBe('2026-06-01T09:31:00.000Z');
  });
});

describe('relatedMemory', () => {
  const entry = (path: string, extra: Partial<MemoryEntry> = {}): MemoryEntry => ({
    path,
    title: path,
    excerpt: '',
    updated_at: '',
    ...extra,
  });

  it('finds the task, its report, its product and its assignee, in memory order', () => {
    const task = makeTask({ id: 'task-7', product_id: 'web', assignee_employee_id: 'dev' });
    const entries = [
      entry('memory/a.md', { task_id: 'task-7' }),
      entry('memory/tasks/task-7.md'),
      entry('memory/tasks/task-77.md'),
      entry('memory/p.md', { kind: 'product-context', entity_id: 'web' }),
      entry('memory/e.md', { kind: 'employee-context', entity_id: 'dev' }),
      entry('memory/x.md', { kind: 'product-context', entity_id: 'dev' }),
    ];
    expect(relatedMemory(entries, task).map((e) => e.path)).toEqual([
      'memory/a.md',
      'memory/tasks/task-7.md',
      'memory/p.md',
      'memory/e.md',
    ]);
  });

  it('names each source once, however many entries the memory index has for it', () => {
    const task = makeTask({ id: 'task-7', assignee_employee_id: 'dev' });
    const context = { kind: 'employee-context', entity_id: 'dev' };
    const entries = [
      entry('memory/e.md', context),
      entry('memory/employees/dev.md', context),
      entry('memory/e.md', context),
      entry('memory/a.md', { task_id: 'task-7' }),
      entry('memory/a.md', { task_id: 'task-7' }),
    ];
    expect(relatedMemory(entries, task).map((e) => e.path)).toEqual(['memory/e.md', 'memory/a.md']);
  });
});
