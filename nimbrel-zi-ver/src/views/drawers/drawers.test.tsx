import { fireEvent, render, screen, within } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import type { Employee, Schedule, Task } from '../../model/types';
import { fakeFetch, json } from '../../test/fakes';
import { makeSchedule, makeSnapshot, makeTask } from '../../test/fixtures';
import { ScheduleDrawer } from './ScheduleDrawer';
import { TaskDrawer } from './TaskDrawer';

const en = createTranslator('en');
const employee = (id: string, status = 'active', adapter_id = 'codex') =>
  ({ id, name: id.toUpperCase(), status, adapter_id }) as Employee;
const ADAPTERS = [{ id: 'codex', status: 'active' }];

function renderTask(task: Task, employees: Employee[] = [], busy = false) {
  const run = vi.fn(async (_action: () => Promise<unknown>, _key?: string) => true);
  const openDocument = vi.fn();
  const onOpenTab = vi.fn();
  const data = {
    snapshot: makeSnapshot({ tasks: [task], employees, adapters: ADAPTERS }),
    busy,
    pendingAction: null,
    pendingSpecTaskIds: [],
  };
  render(
    <TaskDrawer
      task={task}
      data={data}
      run={run}
      openDocument={openDocument}
      onClose={vi.fn()}
      onOpenSchedule={vi.fn()}
      onOpenTab={onOpenTab}
      t={en}
    />,
  );
  return Object.assign(run, { openDocument, onOpenTab });
}

const actionButtons = () =>
  [...document.querySelectorAll('.action-grid button')].map((button) => button.textContent);

describe('TaskDrawer', () => {
  it.each([
    ['idea', ['Generate spec']],
    ['spec', ['Assign']],
    ['assigned', ['Block', 'Cancel']],
    ['reported', ['Archive']],
    ['blocked', ['Run again', 'Cancel', 'Archive']],
    ['failed', ['Run again', 'Cancel', 'Archive']],
    ['running', ['Stop']],
    ['cancelled', []],
    ['archived', []],
  ])('offers a task in %s exactly %j', (status, labels) => {
    renderTask(makeTask({ id: 't1', status }), [employee('dev')]);
    expect(actionButtons()).toEqual(labels);
    expect(screen.getByRole('button', { name: 'Edit task fields' })).toBeInTheDocument();
  });

  it.each([
    [
      'a failed spec',
      { spec_error: 'scope must be a list of texts, not a number' },
      'Generate spec again',
      false,
      'scope must be a list of texts, not a number',
    ],
    [
      'a spec the CEO is writing',
      { spec_pending: true },
      'Generate spec',
      true,
      'The CEO is writing the spec…',
    ],
  ])('shows for an idea with %s its state and the spec button', (_, fields, label, disabled, shown) => {
    renderTask(makeTask({ id: 't1', status: 'idea', ...fields }));
    const button = screen.getByRole('button', { name: label });
    expect((button as HTMLButtonElement).disabled).toBe(disabled);
    expect(screen.getByText(shown)).toBeInTheDocument();
  });

  it('stops a running task through the runner under its own key', () => {
    const run = renderTask(makeTask({ id: 't1', status: 'running' }));
    fireEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(run).toHaveBeenCalledWith(expect.any(Function), 'task:t1:stop', expect.anything());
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
    expect(run).toHaveBeenCalledWith(expect.any(Function), 'task:t1:assign', expect.anything());
    const { requests } = fakeFetch(json({ ok: true }));
    await run.mock.calls[0][0]();
    expect(requests).toHaveLength(1);
    expect(requests[0].url).toBe('/api/tasks/t1/action');
    expect(JSON.parse(String(requests[0].body))).toEqual({
      action: 'assign',
      payload: { employee_id: 'dev' },
    });
  });

  it('offers who can run work first, pre-selects one of them over a CEO without an adapter, and marks the rest', () => {
    renderTask(makeTask({ id: 't1', status: 'spec', assignee_employee_id: 'ceo-agent' }), [
      employee('ceo-agent', 'active', ''),
      employee('dev'),
    ]);
    const select = screen.getByRole('combobox', { name: 'Assignee' }) as HTMLSelectElement;
    expect(select.value).toBe('dev');
    expect([...select.options].map((option) => option.textContent)).toEqual(['DEV', 'CEO · cannot run work']);
    expect(screen.queryByText(/Nobody can run work/)).not.toBeInTheDocument();
  });

  it('says when nobody can run work, pre-selects nobody and points to Employees', () => {
    const run = renderTask(makeTask({ id: 't1', status: 'spec', assignee_employee_id: 'ceo-agent' }), [
      employee('ceo-agent', 'active', ''),
    ]);
    const select = screen.getByRole('combobox', { name: 'Assignee' }) as HTMLSelectElement;
    expect(select.value).toBe('');
    expect(screen.getByRole('button', { name: 'Assign' })).toBeDisabled();
    expect(screen.getByRole('status')).toHaveTextContent('Nobody can run work yet');
    fireEvent.click(screen.getByRole('button', { name: 'Go to Employees' }));
    expect(run.onOpenTab).toHaveBeenCalledWith('employees');
  });

  it.each([
    ['failed', 'failure_reason', 'danger'],
    ['blocked', 'blocked_reason', 'warn'],
  ])('puts the reason of a %s task under its status, with standard error as lines', (status, field, tone) => {
    const reason =
      'Failed after 1 of 1 attempts: the adapter exited with status 3; standard error ends: boom\nat main';
    renderTask(makeTask({ id: 't1', status, [field]: reason }));
    expect(screen.getByTestId('task-status')).toHaveClass(tone);
    const shown = screen.getByTestId('stop-reason');
    expect(shown.previousElementSibling).toBe(screen.getByTestId('task-status'));
    expect(shown.querySelector('p')).toHaveTextContent(
      /^Failed after 1 of 1 attempts: the adapter exited with status 3$/,
    );
    expect(screen.getByTestId('stop-reason-stderr').textContent).toBe('boom\nat main');
  });

  it('runs a failed task again under its own key', () => {
    const run = renderTask(makeTask({ id: 't1', status: 'failed', failure_reason: 'x' }));
    fireEvent.click(screen.getByRole('button', { name: 'Run again' }));
    expect(run).toHaveBeenCalledWith(expect.any(Function), 'task:t1:run_again', expect.anything());
  });

  it('opens the report from its row', () => {
    const run = renderTask(makeTask({ id: 't1', status: 'reported', report_path: 'reports/t1.md' }));
    fireEvent.click(screen.getByRole('button', { name: 'reports/t1.md' }));
    expect(run.openDocument).toHaveBeenCalledWith('reports/t1.md');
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
    ['active', ['Run now', 'Pause', 'Archive']],
    ['paused', ['Run now', 'Resume', 'Archive']],
    ['completed', []],
  ])('offers a schedule in %s exactly %j', (status, labels) => {
    renderSchedule(makeSchedule({ id: 's1', status }));
    expect(actionButtons()).toEqual(labels);
  });
});
