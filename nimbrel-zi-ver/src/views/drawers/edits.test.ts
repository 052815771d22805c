import { describe, expect, it } from 'vitest';
import { makeSchedule, makeTask } from '../../test/fixtures';
import type { MemoryEntry } from '../../model/types';
import {
  numberFromText,
  relatedMemory,
  scheduleEditForm,
  schedulePatch,
  taskEditForm,
  taskPatch,
} from './edits';

const NOW = new Date('2026-05-01T08:00:00Z');

describe('taskPatch', () => {
  it('sends the editable fields without the id, status or times, and no product as null', () => {
    const patch = taskPatch(taskEditForm(makeTask({ id: 'task-1', product_id: null, title: 'T' })));
    expect(patch).not.toHaveProperty('id');
    expect(patch).not.toHaveProperty('status');
    expect(patch).not.toHaveProperty('updated_at');
    expect(patch).toMatchObject({ title: 'T', product_id: null, timeout_seconds: 600, max_attempts: 1 });
    expect(Object.keys(patch)).toHaveLength(17);
  });

  it('keeps a chosen product and leaves out fields the form does not hold', () => {
    expect(taskPatch({ product_id: 'web', title: undefined })).toEqual({ product_id: 'web' });
  });

  it.each([
    ['', 0],
    ['90', 90],
    ['ten', null],
  ])('reads the number text %j as %j', (text, value) => expect(numberFromText(text)).toBe(value));
});

describe('schedulePatch', () => {
  const zone = Intl.DateTimeFormat().resolvedOptions().timeZone;

  it('sends the current moment for a cleared next run, null for a cleared end and the browser zone', () => {
    const form = {
      ...scheduleEditForm(makeSchedule({ id: 's1' })),
      next_run_at: '',
      end_at: '',
      timezone: '',
    };
    expect(schedulePatch(form, () => NOW)).toEqual({
      name: 'Schedule s1',
      raw_idea: '',
      cadence: 'daily',
      next_run_at: NOW.toISOString(),
      end_at: null,
      timezone: zone,
    });
  });

  it('round-trips stored times through the inputs and shows a time that does not parse as empty', () => {
    const schedule = makeSchedule({ id: 's1', next_run_at: '2026-06-01T09:30:00Z', end_at: 'later' });
    const form = scheduleEditForm(schedule);
    expect(form.end_at).toBe('');
    expect(schedulePatch(form).next_run_at).toBe('2026-06-01T09:30:00.000Z');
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
});
