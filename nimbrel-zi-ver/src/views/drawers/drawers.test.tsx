import { fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { Employee, Schedule, Task } from '../../model/types';
import { fakeFetch, json } from '../../test/fakes';
import { makeSchedule, makeSnapshot, makeTask } from '../../test/fixtures';
import { ScheduleDrawer } from './ScheduleDrawer';
import { TaskDrawer } from './TaskDrawer';

const en = createTranslator('en');
const employee = (id: string, status = 'active') => ({ id, name: id.toUpperCase(), status }) as Employee;

function renderTask(task: Task, employees: Employee[] = [], busy = false) {
  const run = vi.fn(async (_action: () => Promise<unknown>, _key?: string) => true);
  const data = {
    snapshot: makeSnapshot({ tasks: [task], employees }),
    busy,
    pendingAction: null,
    pendingSpecTaskIds: [],
  };
  render(
    <TaskDrawer
      task={task}
      data={data}
      run={run}
      openDocument={vi.fn()}
      onClose={vi.fn()}
      onOpenSchedule={vi.fn()}
      t={en}
    />,
  );
  return run;
}

const actionButtons = () =>
  [...document.querySelectorAll('.action-grid button')].map((button) => button.textContent);

describe('TaskDrawer', () => {
  it.each([
    ['idea', ['Generate spec']],
    ['spec', ['Assign']],
    ['assigned', ['Block', 'Cancel']],
    ['reported', ['Archive']],
    ['blocked', ['Cancel', 'Archive']],
    ['failed', ['Cancel', 'Archive']],
    ['running', []],
    ['cancelled', []],
    ['archived', []],
  ])('offers a task in %s exactly %j', (status, labels) => {
    renderTask(makeTask({ id: 't1', status }), [employee('dev')]);
    expect(actionButtons()).toEqual(labels);
    expect(screen.getByRole('button', { name: 'Edit task fields' })).toBeInTheDocument();
  });

  it('offers the current active assignee first and assigns the one chosen instead', async () => {
    const run = renderTask(makeTask({ id: 't1', status: 'spec', assignee_employee_id: 'pm' }), [
      employee('dev'),
      employee('pm'),
      employee('old', 'paused'),
    ]);
    const select = screen.getByRole('combobox', { name: 'Assignee' }) as HTMLSelectElement;
    expect(select.value).toBe('pm');
    expect([...select.options].map((option) => option.value)).toEqual(['dev', 'pm']);
    fireEvent.change(select, { target: { value: 'dev' } });
    fireEvent.click(screen.getByRole('button', { name: 'Assign' }));
    expect(run).toHaveBeenCalledWith(expect.any(Function), 'task:t1:assign');
    const { requests } = fakeFetch(json({ ok: true }));
    await run.mock.calls[0][0]();
    expect(requests).toHaveLength(1);
    expect(requests[0].url).toBe('/api/tasks/t1/action');
    expect(JSON.parse(String(requests[0].body))).toEqual({
      action: 'assign',
      payload: { employee_id: 'dev' },
    });
  });

  it('disables Assign with no active employee', () => {
    renderTask(makeTask({ id: 't1', status: 'spec' }), [employee('old', 'paused')]);
    expect(screen.getByRole('button', { name: 'Assign' })).toBeDisabled();
  });

  it('shows the schedule rows of a run, with a run index of 0 as 0', () => {
    renderTask(makeTask({ id: 't1', schedule_id: 's1', run_index: 0, template_version: null }));
    const grid = document.querySelector('.info-grid')!;
    expect(within(grid as HTMLElement).getByText('Run index').nextSibling).toHaveTextContent('0');
    expect(within(grid as HTMLElement).getByText('Template version').nextSibling).toHaveTextContent('none');
    expect(screen.getByRole('button', { name: 'View schedule' })).toBeInTheDocument();
  });
});

describe('ScheduleDrawer', () => {
  function renderSchedule(schedule: Schedule) {
    const openDocument = vi.fn();
    const data = { snapshot: makeSnapshot({ schedules: [schedule] }), pendingAction: null };
    render(
      <ScheduleDrawer
        schedule={schedule}
        data={data}
        run={vi.fn()}
        openDocument={openDocument}
        onClose={vi.fn()}
        t={en}
      />,
    );
    return openDocument;
  }

  it('lists the last 8 of 12 runs newest first and opens a run report', () => {
    const runs = Array.from({ length: 12 }, (_, index) => ({
      schedule_run_id: `r${index + 1}`,
      status: 'reported',
      task_id: `task-${index + 1}`,
      report_path: `reports/task-${index + 1}.md`,
    }));
    const openDocument = renderSchedule(makeSchedule({ id: 's1', run_history: runs }));
    const listed = [...document.querySelectorAll('.related-memory-list button span')].map(
      (span) => span.textContent,
    );
    expect(listed).toEqual([
      'task-12',
      'task-11',
      'task-10',
      'task-9',
      'task-8',
      'task-7',
      'task-6',
      'task-5',
    ]);
    fireEvent.click(screen.getByText('task-12'));
    expect(openDocument).toHaveBeenCalledWith('reports/task-12.md');
  });

  it.each([
    ['draft', ['Generate spec', 'Archive']],
    ['active', ['Pause', 'Archive']],
    ['paused', ['Resume', 'Archive']],
    ['completed', []],
  ])('offers a schedule in %s exactly %j', (status, labels) => {
    renderSchedule(makeSchedule({ id: 's1', status }));
    expect(actionButtons()).toEqual(labels);
  });
});
