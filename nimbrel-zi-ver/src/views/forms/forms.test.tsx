import { fireEvent, render, screen } from '@testing-library/preact';
import { describe, expect, it, vi } from 'vitest';
import { createTranslator } from 'src/i18n';
import { buildRoleTemplates } from '../../shell/role-templates';
import type { RunAction } from '../../shell/view-props';
import { fakeFetch, json } from '../../test/fakes';
import { makeSchedule, makeSnapshot, makeTask } from '../../test/fixtures';
import { ScheduleEditDialog } from '../drawers/ScheduleEditDialog';
import { TaskEditDialog } from '../drawers/TaskEditDialog';
import { EmployeeForm } from '../employees/EmployeeForm';
import { newEmployeeValue } from '../employees/employee-form-state';
import { ProductForm } from '../products/ProductForm';

const en = createTranslator('en');

/** A runner that performs the action against a fake service and reports the outcome it is given. */
function fakeRunner(outcome: Promise<boolean> | boolean = true) {
  const { requests } = fakeFetch(json({ ok: true }));
  const run = vi.fn<RunAction>(async (action) => {
    await action();
    return outcome;
  });
  const bodies = () => requests.map((request) => JSON.parse(String(request.body)) as unknown);
  return { run, requests, bodies };
}

const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (name: string, value: string) => fireEvent.input(field(name), { target: { value } });
const save = () => fireEvent.click(screen.getByRole('button', { name: 'Save' }));

describe('task edit', () => {
  const bare = makeTask({ id: 't1', title: 'Bare idea' });
  const withSpec = { ...bare, goal: 'Ship it', scope: ['one page'], acceptance_criteria: ['loads'] };

  function renderEdit(task = bare, run: RunAction = fakeRunner().run, onClose = vi.fn()) {
    const snapshot = makeSnapshot({ tasks: [task], entity_versions: { tasks: 7 } });
    const view = render(
      <TaskEditDialog task={task} snapshot={snapshot} run={run} onClose={onClose} t={en} />,
    );
    const rerender = (next: typeof task, version: number) =>
      view.rerender(
        <TaskEditDialog
          task={next}
          snapshot={makeSnapshot({ tasks: [next], entity_versions: { tasks: version } })}
          run={run}
          onClose={onClose}
          t={en}
        />,
      );
    return { onClose, rerender };
  }

  it('sends only the changed title, with the version it opened with, after the automatic spec arrived', async () => {
    const { run, requests, bodies } = fakeRunner();
    const { onClose, rerender } = renderEdit(bare, run);
    rerender(withSpec, 8);
    type('Title', 'Renamed');
    save();
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bodies()).toEqual([{ title: 'Renamed' }]);
    // The spec arrived with version 8, but the form never showed it: a change it did not see is refused.
    expect(requests[0].headers['x-nimbrel-expected-version']).toBe('7');
  });

  it('closes without a request when nothing was changed', () => {
    const { run, requests } = fakeRunner();
    const { onClose } = renderEdit(bare, run);
    save();
    expect(onClose).toHaveBeenCalled();
    expect(requests).toHaveLength(0);
  });

  it.each(['', '-', '1.', '12'])('keeps the typed number text %j in the field', (text) => {
    renderEdit();
    type('Timeout seconds', text);
    expect(field('Timeout seconds').value).toBe(text);
  });

  it('refuses a Save with text that is no number, inside the dialog, and sends nothing', () => {
    const { run, requests } = fakeRunner();
    const { onClose } = renderEdit(bare, run);
    type('Max attempts', 'three');
    save();
    expect(screen.getByTestId('form-error')).toHaveTextContent('Max attempts: not a number');
    expect(screen.getByRole('dialog')).toContainElement(screen.getByTestId('form-error'));
    expect(requests).toHaveLength(0);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('sends typed numbers as numbers', async () => {
    const { run, bodies } = fakeRunner();
    const { onClose } = renderEdit(bare, run);
    type('Timeout seconds', '90');
    save();
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bodies()).toEqual([{ timeout_seconds: 90 }]);
  });
});

describe('schedule edit', () => {
  it('sends only the changed name, not the next run it opened with', async () => {
    const { run, bodies } = fakeRunner();
    const onClose = vi.fn();
    const schedule = makeSchedule({ id: 's1', next_run_at: '2026-06-01T09:30:00Z' });
    render(<ScheduleEditDialog schedule={schedule} version={3} run={run} onClose={onClose} t={en} />);
    type('Name', 'Weekly digest');
    save();
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bodies()).toEqual([{ name: 'Weekly digest' }]);
  });
});

describe('employee and product forms', () => {
  const snapshot = makeSnapshot({});
  const templates = buildRoleTemplates(en);
  const forms = {
    employee: (run: RunAction, onClose: () => void) => (
      <EmployeeForm
        value={newEmployeeValue(snapshot, templates)}
        snapshot={snapshot}
        run={run}
        roleTemplates={templates}
        onClose={onClose}
        t={en}
      />
    ),
    product: (run: RunAction, onClose: () => void) => (
      <ProductForm
        value={{ name: '', asset_uri: '' }}
        snapshot={snapshot}
        run={run}
        onClose={onClose}
        t={en}
      />
    ),
  };

  it.each(Object.entries(forms))('creates one %s on a double press of Save', async (_, form) => {
    let finish: (saved: boolean) => void = () => {};
    const { run, requests } = fakeRunner(new Promise((resolve) => (finish = resolve)));
    const onClose = vi.fn();
    render(form(run, onClose));
    type('Name', 'Ada');
    save();
    save();
    finish(true);
    await vi.waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(requests).toHaveLength(1);
  });

  it.each(Object.entries(forms))(
    'keeps the %s form open with its input when the save fails',
    async (_, form) => {
      const { run } = fakeRunner(false);
      const onClose = vi.fn();
      render(form(run, onClose));
      type('Name', 'Ada');
      save();
      await vi.waitFor(() => expect(run).toHaveBeenCalled());
      await vi.waitFor(() => expect(screen.getByRole('button', { name: 'Save' })).toBeEnabled());
      expect(onClose).not.toHaveBeenCalled();
      expect(field('Name').value).toBe('Ada');
    },
  );

  it('keeps a cleared concurrency empty, so the next digit is the whole number', async () => {
    const { run, bodies } = fakeRunner();
    const onClose = vi.fn();
    render(forms.employee(run, onClose));
    type('Name', 'Ada');
    type('Max concurrent tasks', '');
    expect(field('Max concurrent tasks').value).toBe('');
    type('Max concurrent tasks', '3');
    save();
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(bodies()[0]).toMatchObject({ name: 'Ada', max_concurrent_tasks: 3 });
  });

  it("names the product's asset input by its caption", () => {
    render(forms.product(fakeRunner().run, vi.fn()));
    type('Asset URI', '/work/site');
    expect(field('Asset URI').value).toBe('/work/site');
  });

  it('refuses a concurrency that is no number, inside the form', () => {
    const { run, requests } = fakeRunner();
    render(forms.employee(run, vi.fn()));
    type('Max concurrent tasks', '');
    save();
    expect(screen.getByTestId('form-error')).toHaveTextContent('Max concurrent tasks: not a number');
    expect(requests).toHaveLength(0);
  });
});

describe('selects with stored values', () => {
  const templates = buildRoleTemplates(en);
  const stored = {
    id: 'dev-1',
    name: 'Dev',
    role: 'developer',
    prompt: 'Own prompt',
    department_id: 'gone-dept',
    adapter_id: 'codex',
    max_concurrent_tasks: 2,
    status: 'active',
  };
  const snapshot = makeSnapshot({
    employees: [stored as never],
    departments: [{ id: 'eng' } as never],
    adapters: [{ id: 'codex', status: 'disabled' } as never, { id: 'claude', status: 'active' } as never],
  });

  function renderStored(run: RunAction = fakeRunner().run, onClose = vi.fn()) {
    render(
      <EmployeeForm
        value={{ ...stored }}
        snapshot={snapshot}
        run={run}
        roleTemplates={templates}
        onClose={onClose}
        t={en}
      />,
    );
    return onClose;
  }
  const select = (name: string) => screen.getByRole('combobox', { name }) as HTMLSelectElement;
  const shown = (name: string) => select(name).selectedOptions[0]?.text;

  it.each([
    ['Adapter', 'codex', 'Codex (unavailable)'],
    ['Department', 'gone-dept', 'Gone Dept (unavailable)'],
  ])('shows the stored %s %j as unavailable, selected', (name, value, text) => {
    renderStored();
    expect(select(name).value).toBe(value);
    expect(shown(name)).toBe(text);
  });

  it('shows Custom for a role that no longer reads as its template, so choosing the template re-applies it', () => {
    renderStored();
    expect(select('Role template').value).toBe('');
    expect(shown('Role template')).toBe('Custom');
    fireEvent.change(select('Role template'), { target: { value: 'developer' } });
    expect(select('Role template').value).toBe('developer');
    const prompt = screen.getByLabelText('Prompt') as HTMLTextAreaElement;
    expect(prompt.value).toBe(templates.find((item) => item.id === 'developer')!.prompt);
    fireEvent.input(prompt, { target: { value: 'Changed again' } });
    expect(select('Role template').value).toBe('');
  });
});
