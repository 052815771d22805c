import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { BoardPage } from './support/board-page';
import { seedIdeas, requestConfirmation } from './support/seed';
import type { RuntimeService } from './support/service';
import { nodeAdapter, writeHqFile, writeProgram } from './support/workspace-fixtures';
import { goTo, until } from './support/waiting';
import { WorkspaceSession } from './support/workspace-session';

interface TaskRecord {
  id: string;
  status: string;
  attempt_count: number;
  assignee_employee_id: string;
  attachments: string[];
}

let session: WorkspaceSession;
let page: Page;
let board: BoardPage;
let service: RuntimeService;
let programs: string;

beforeAll(async () => {
  session = await WorkspaceSession.open();
  ({ page, service } = { page: session.page, service: session.service });
  board = new BoardPage(page);
  programs = join(session.scratch, 'programs');
  await mkdir(programs, { recursive: true });
});

afterAll(async () => {
  await session?.close();
});

async function adapterVersion(): Promise<Record<string, string>> {
  const settings = (await service.api('GET', '/api/settings')) as { adapter_version: number };
  return { 'x-nimbrel-expected-version': String(settings.adapter_version) };
}

/** An active adapter running a stand-in script, and an employee on it; returns the employee's id. */
async function employeeRunning(id: string, script: string, command?: string): Promise<string> {
  // Every stand-in answers the health check that enabling runs.
  const program =
    command ??
    (await writeProgram(programs, id, `[ "$1" = "--version" ] && { echo 1.0; exit 0; }\n${script}`));
  await service.api(
    'POST',
    '/api/settings/adapters',
    { ...nodeAdapter(id, []), command: program, healthcheck: null },
    await adapterVersion(),
  );
  await service.api('PATCH', `/api/settings/adapters/${id}`, { status: 'active' }, await adapterVersion());
  const employee = (await service.api('POST', '/api/employees', {
    name: `${id} worker`,
    adapter_id: id,
  })) as { id: string };
  return employee.id;
}

/** A task in `spec`, assigned to `employee` with the given attempts. */
async function assignedTask(title: string, employee: string, maxAttempts = 1): Promise<string> {
  const task = (await service.api('POST', '/api/tasks', {
    title,
    description: title,
    status: 'spec',
    max_attempts: maxAttempts,
  })) as {
    id: string;
  };
  await service.api('POST', `/api/tasks/${task.id}/action`, {
    action: 'assign',
    payload: { employee_id: employee },
  });
  return task.id;
}

async function task(id: string): Promise<TaskRecord> {
  const snapshot = (await service.api('GET', '/api/snapshot')) as { tasks: TaskRecord[] };
  return snapshot.tasks.find((entry) => entry.id === id)!;
}

describe('running the firm from the window, against the real service', () => {
  it('pre-selects someone who can run work, never the CEO without an adapter', async () => {
    const worker = await employeeRunning('quiet', 'echo \'{"summary":"ok"}\'');
    const idea = (await service.api('POST', '/api/ideas', {
      description: 'Pick an assignee',
      auto_generate_spec: true,
    })) as {
      id: string;
    };
    // The built-in spec writer already names someone who can run work.
    expect((await task(idea.id)).assignee_employee_id).toBe(worker);
    // The employees view shows the new employee without a press.
    await goTo(page, 'employees');
    await expect.poll(() => page.getByText('quiet worker').count(), { timeout: 6000 }).toBeGreaterThan(0);
    await goTo(page, 'board');
    await board.open('Pick an assignee');
    const select = board.drawer.getByTestId('assign-select');
    await expect.poll(() => select.inputValue()).toBe(worker);
    const options = await select.locator('option').allInnerTexts();
    expect(options[0]).toBe('quiet worker');
    expect(options).toContain('CEO · cannot run work');
    await board.drawerButton('Close').click();
  });

  it('shows a failed card in the danger tone, its standard error as lines, and runs it again', async () => {
    const worker = await employeeRunning(
      'crasher',
      'echo "boom: the adapter crashed" >&2\necho "at step two" >&2\nexit 3',
    );
    const id = await assignedTask('Crashing work', worker);
    await until(async () => (await task(id)).status === 'failed');
    await goTo(page, 'board');
    const card = board.card('Crashing work');
    await expect.poll(() => card.getAttribute('class')).toContain('danger');
    await expect
      .poll(() => card.locator('.card-reason').innerText())
      .toMatch(/^Failed after 1 of 1 attempts: the adapter exited with status 3/);
    await board.open('Crashing work');
    const stderr = board.drawer.getByTestId('stop-reason-stderr');
    await expect.poll(() => stderr.innerText()).toContain('boom: the adapter crashed\nat step two');
    await page.screenshot({ path: '/tmp/ui17/failed-en.png' });
    await board.drawerButton('Run again').click();
    await until(async () => (await task(id)).attempt_count === 1 && (await task(id)).status === 'failed');
    const events = (await service.api('GET', '/api/snapshot')) as {
      events: { type: string; entity_id: string }[];
    };
    expect(
      events.events.filter((event) => event.type === 'task.run_again' && event.entity_id === id),
    ).toHaveLength(1);
    await board.drawerButton('Close').click();
  });

  it('shows the live output of a running task, and keeps it open with its text when the run ends', async () => {
    const worker = await employeeRunning(
      'sleeper',
      'echo "working on step one" >&2\nsleep 4\necho \'{"summary":"slept","output":"ok"}\'',
    );
    const id = await assignedTask('Sleepy work', worker);
    await until(async () => (await task(id)).status === 'running');
    await goTo(page, 'board');
    await board.open('Sleepy work');
    const output = board.drawer.getByTestId('task-output-text');
    await expect.poll(() => output.innerText(), { timeout: 5000 }).toContain('working on step one');
    await page.screenshot({ path: '/tmp/ui17/output-en.png' });
    await until(async () => (await task(id)).status === 'reported');
    await output.focus();
    await until(async () => (await task(id)).status === 'reported');
    await expect.poll(async () => (await board.statusStrip.innerText()).toLowerCase()).toBe('reported');
    const panel = board.drawer.getByTestId('task-output');
    expect(await panel.evaluate((element) => (element as HTMLDetailsElement).open)).toBe(true);
    expect(await output.innerText()).toContain('working on step one');
    expect(await output.evaluate((element) => element === document.activeElement)).toBe(true);
    await board.drawerButton('Close').click();
  });

  it('updates the command centre without a press', async () => {
    await goTo(page, 'command');
    const [idea] = await seedIdeas(service, 1, 'Fresh');
    await requestConfirmation(service, { task_id: idea.id, action: 'deploy' });
    await expect.poll(() => page.getByTestId('confirmation').count(), { timeout: 6000 }).toBe(1);
  });

  it('keeps a long command from running into the badge and shows it whole on hover', async () => {
    const long = `/opt/tools/${'very-long-folder-name/'.repeat(8)}agent-runner`;
    // Left disabled: nothing answers at that path, and the row shows disabled adapters too.
    await service.api(
      'POST',
      '/api/settings/adapters',
      { ...nodeAdapter('longcmd', []), command: long, healthcheck: null },
      await adapterVersion(),
    );
    await goTo(page, 'settings');
    await page.getByRole('tab', { name: 'Adapters' }).click();
    const row = page.locator('.adapter-row[data-adapter="longcmd"]');
    const code = row.locator('code');
    expect(await code.getAttribute('title')).toBe(long);
    const [codeBox, badgeBox] = [await code.boundingBox(), await row.locator('.badge').boundingBox()];
    expect(codeBox!.x + codeBox!.width).toBeLessThanOrEqual(badgeBox!.x);
    expect(await code.evaluate((element) => element.scrollWidth > element.clientWidth)).toBe(true);
    await row.locator('.adapter-select').click();
    const detail = page.getByTestId('adapter-detail');
    await expect.poll(() => detail.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.screenshot({ path: '/tmp/ui17/adapters-en.png' });
  });

  it('takes a typed directory, refusing one that does not exist with a clear error', async () => {
    await goTo(page, 'board');
    await board.newIdeaButton.click();
    await board.describeIdea('Read my notes');
    const path = page.getByTestId('idea-directory-path');
    await path.fill(join(session.scratch, 'no-such-folder'));
    await page.getByTestId('idea-add-path').click();
    await board.dialogButton('Save').click();
    await expect.poll(() => board.dialog.getByRole('alert').innerText()).toMatch(/does not exist/);
    await board.dialog.getByRole('button', { name: /no-such-folder/ }).click();
    await path.fill(programs);
    await path.press('Enter');
    await page.screenshot({ path: '/tmp/ui17/directory-en.png' });
    await board.dialogButton('Save').click();
    await board.dialog.waitFor({ state: 'detached' });
    const snapshot = (await service.api('GET', '/api/snapshot')) as {
      tasks: (TaskRecord & { title: string })[];
    };
    expect(snapshot.tasks.find((entry) => entry.title === 'Read my notes')?.attachments).toEqual([programs]);
  });

  it('shows a report in Japanese with its headings in words and the body as written', async () => {
    await writeHqFile(
      service,
      'reports/task-900.md',
      '---\ntask_id: task-900\n---\n# Task Report\n\n- Task: task-900\n\n## summary\n\nWrote the report with evidence and risks.\n\n## next_steps\n\n- none\n',
    );
    await page.getByTestId('locale-select').selectOption('ja');
    await goTo(page, 'reports');
    await page.locator('.doc-card', { hasText: '#900' }).click();
    const viewer = page.getByRole('dialog');
    await expect
      .poll(() => viewer.locator('.markdown-preview h2').allInnerTexts())
      .toEqual(['概要', '次のステップ']);
    expect(await viewer.locator('.markdown-preview h1').innerText()).toBe('タスクレポート');
    expect(await viewer.innerText()).toContain('Wrote the report with evidence and risks.');
    await page.screenshot({ path: '/tmp/ui17/report-ja.png' });
    await page.keyboard.press('Escape');
    await page.getByTestId('locale-select').selectOption('en');
  });

  it("says the budget paused the runtime with today's figures, and resumes and pauses from the top bar", async () => {
    const settings = (await service.api('GET', '/api/settings')) as { runtime_version: number };
    await service.api('PATCH', '/api/settings/runtime', {
      expected_version: settings.runtime_version,
      patch: { daily_budget_usd: 2 },
    });
    await service.api('POST', '/api/runtime/action', {
      action: 'pause',
      payload: { reason: 'budget exhausted' },
    });
    await goTo(page, 'command');
    const pill = page.getByTestId('runtime-pill');
    await expect
      .poll(() => pill.innerText(), { timeout: 6000 })
      .toMatch(/Runtime paused[\s·]*budget exhausted: 0\.00 of 2\.00 USD spent today/);
    await goTo(page, 'settings');
    await expect.poll(() => page.getByTestId('still-paused').isVisible()).toBe(true);
    await page.screenshot({ path: '/tmp/ui17/paused-en.png' });
    await page.getByTestId('runtime-toggle').click();
    await expect.poll(() => pill.getAttribute('data-state')).not.toBe('paused');
    await page.getByTestId('runtime-toggle').click();
    await expect.poll(() => page.getByTestId('runtime-reason').innerText()).toBe('paused by you');
    await page.getByTestId('runtime-toggle').click();
    await expect.poll(() => pill.getAttribute('data-state')).not.toBe('paused');
  });
});
