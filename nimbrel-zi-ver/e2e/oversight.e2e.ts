import { mkdir } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { axeViolations, blocking } from './support/axe';
import { BoardPage } from './support/board-page';
import { requestConfirmation } from './support/seed';
import type { RuntimeService } from './support/service';
import { nodeAdapter, writeProgram } from './support/workspace-fixtures';
import { goTo, until } from './support/waiting';
import { WorkspaceSession } from './support/workspace-session';

interface TaskRecord {
  id: string;
  title: string;
  status: string;
  schedule_id?: string;
  blocked_reason: string | null;
  spec_error?: string | null;
}

interface ScheduleRecord {
  id: string;
  name: string;
  status: string;
  next_run_at: string;
}

let session: WorkspaceSession;
let page: Page;
let board: BoardPage;
let service: RuntimeService;
let programs: string;

const SCREENSHOTS = '/tmp/ui27';

beforeAll(async () => {
  // No chooser on this machine: the service answers "Type the path instead".
  session = await WorkspaceSession.open({
    prepare: async (scratch) => ({ NIMBREL_DIRECTORY_CHOOSER: join(scratch, 'no-chooser') }),
  });
  ({ page, service } = { page: session.page, service: session.service });
  board = new BoardPage(page);
  programs = join(session.scratch, 'programs');
  await mkdir(programs, { recursive: true });
  await mkdir(SCREENSHOTS, { recursive: true });
});

afterAll(async () => {
  await session?.close();
});

async function versionHeader(collection: 'adapter' | 'employees'): Promise<Record<string, string>> {
  if (collection === 'adapter') {
    const settings = (await service.api('GET', '/api/settings')) as { adapter_version: number };
    return { 'x-nimbrel-expected-version': String(settings.adapter_version) };
  }
  const snapshot = (await service.api('GET', '/api/snapshot')) as { entity_versions: { employees: number } };
  return { 'x-nimbrel-expected-version': String(snapshot.entity_versions.employees) };
}

/** An active adapter whose program is a shell script standing in for an agent CLI. */
async function standInAdapter(id: string, script: string): Promise<void> {
  // Every stand-in answers the health check that enabling runs.
  const command = await writeProgram(
    programs,
    id,
    `[ "$1" = "--version" ] && { echo 1.0; exit 0; }\n${script}`,
  );
  await service.api(
    'POST',
    '/api/settings/adapters',
    { ...nodeAdapter(id, []), command, healthcheck: null },
    await versionHeader('adapter'),
  );
  await service.api(
    'PATCH',
    `/api/settings/adapters/${id}`,
    { status: 'active' },
    await versionHeader('adapter'),
  );
}

/** An employee working through a stand-in adapter; returns its id. */
async function standInEmployee(id: string, script: string): Promise<string> {
  await standInAdapter(id, script);
  const employee = (await service.api('POST', '/api/employees', {
    name: `${id} worker`,
    adapter_id: id,
  })) as {
    id: string;
  };
  return employee.id;
}

async function giveCeoAdapter(adapterId: string): Promise<void> {
  await service.api(
    'PATCH',
    '/api/employees/ceo-agent',
    { adapter_id: adapterId },
    await versionHeader('employees'),
  );
}

/** A task with a spec, assigned to `employee`, so that the engine runs it. */
async function assignedTask(title: string, employee: string): Promise<string> {
  const task = (await service.api('POST', '/api/tasks', {
    title,
    description: title,
    status: 'spec',
    max_attempts: 1,
  })) as { id: string };
  await service.api('POST', `/api/tasks/${task.id}/action`, {
    action: 'assign',
    payload: { employee_id: employee },
  });
  return task.id;
}

async function snapshot() {
  return (await service.api('GET', '/api/snapshot')) as {
    tasks: TaskRecord[];
    schedules: ScheduleRecord[];
    confirmations: { id: string; status: string; answer?: string | null }[];
  };
}

async function task(id: string): Promise<TaskRecord> {
  return (await snapshot()).tasks.find((entry) => entry.id === id)!;
}

describe('watching and steering work from the window, against the real service', () => {
  it("runs a schedule now from the command centre's Schedules count, keeping its next run", async () => {
    const nextRun = '2031-03-03T09:00:00.000Z';
    await service.api('POST', '/api/ideas', {
      description: 'Weekly digest of the release notes',
      auto_generate_spec: true,
      schedule: { cadence: 'weekly', next_run_at: nextRun, end_at: null, timezone: 'UTC' },
    });
    await until(async () => (await snapshot()).schedules.some((entry) => entry.status === 'active'));
    const schedule = (await snapshot()).schedules[0];
    await goTo(page, 'command');
    await page.getByTestId('metric-schedules').click();
    const row = page.locator(`[data-schedule-row="${schedule.id}"]`);
    await expect.poll(() => row.innerText()).toContain('Weekly');
    await page.screenshot({ path: `${SCREENSHOTS}/schedules-en.png` });
    await row.getByRole('button', { name: 'Run now' }).click();
    await until(async () => (await snapshot()).tasks.some((entry) => entry.schedule_id === schedule.id));
    const after = (await snapshot()).schedules.find((entry) => entry.id === schedule.id)!;
    expect([after.status, after.next_run_at]).toEqual(['active', schedule.next_run_at]);
    await expect.poll(() => board.notice.count()).toBe(0);
  });

  it('shows a failed spec on the card and in the drawer without a reload, and says a new one started', async () => {
    // The CEO answers after a moment, with a scope that is a number: a spec that cannot be used.
    await standInAdapter(
      'ceo-bad',
      'sleep 2\necho \'{"status":"reported","summary":"spec written","spec":{"goal":"A goal","scope":42}}\'',
    );
    await giveCeoAdapter('ceo-bad');
    const idea = (await service.api('POST', '/api/ideas', {
      description: 'Tidy the notes folder',
      auto_generate_spec: false,
    })) as { id: string };
    await goTo(page, 'board');
    const card = board.card('Tidy the notes folder');
    await card.getByRole('button', { name: 'Generate spec' }).click();
    await expect.poll(() => card.locator('.mini-action').getAttribute('class')).toContain('loading');
    await expect
      .poll(() => card.locator('.card-reason').innerText(), { timeout: 15_000 })
      .toBe('scope must be a list of texts, not a number');
    expect(await card.getAttribute('class')).toContain('warn');
    expect(await card.locator('.mini-action').getAttribute('class')).not.toContain('loading');
    expect(await card.locator('.mini-action').innerText()).toBe('Generate spec again');
    await board.open('Tidy the notes folder');
    const reason = board.drawer.getByTestId('stop-reason');
    expect(await reason.locator('h4').innerText()).toBe('Spec failed');
    expect(await reason.locator('p').innerText()).toBe('scope must be a list of texts, not a number');
    await page.screenshot({ path: `${SCREENSHOTS}/spec-failed-en.png` });
    await board.drawerButton('Generate spec again').click();
    await expect
      .poll(() => board.drawer.getByTestId('spec-progress').innerText())
      .toBe('The CEO is writing the spec…');
    await expect.poll(() => reason.locator('p').innerText(), { timeout: 15_000 }).toContain('scope must be');
    expect((await task(idea.id)).spec_error).toBe('scope must be a list of texts, not a number');
    await board.drawerButton('Close').click();
    // The feed names the task and carries the reason.
    await goTo(page, 'command');
    await page.getByRole('tab', { name: /Events/ }).click();
    await page.getByTestId('event-filter').fill('could not write');
    await expect
      .poll(() => page.getByTestId('event-row').first().innerText())
      .toMatch(/Tidy the notes folder: scope must be a list of texts, not a number/);
    await giveCeoAdapter('');
  });

  it('stops a running task from its drawer, after showing it in the running tone with its elapsed time', async () => {
    const worker = await standInEmployee(
      'sleeper',
      'echo "working" >&2\nsleep 60\necho \'{"summary":"late"}\'',
    );
    const id = await assignedTask('Long migration', worker);
    await until(async () => (await task(id)).status === 'running');
    await goTo(page, 'board');
    const card = board.card('Long migration');
    await expect.poll(() => card.getAttribute('class')).toContain('running');
    await expect.poll(() => card.getByTestId('elapsed-time').innerText()).toMatch(/^Running for \d+:\d\d$/);
    await board.open('Long migration');
    await page.screenshot({ path: `${SCREENSHOTS}/running-en.png` });
    await board.drawerButton('Stop').click();
    await expect.poll(() => board.statusStrip.innerText()).toBe('Blocked');
    await expect.poll(() => board.drawer.getByTestId('stop-reason').innerText()).toMatch(/^stopped by \S+/);
    expect((await task(id)).status).toBe('blocked');
    await board.drawerButton('Close').click();
  });

  it("shows a confirmation's task, the agent's question and the revision's changes, and sends the answer", async () => {
    const worker = await standInEmployee(
      'asker',
      'echo \'{"status":"blocked","blocked_reason":"Which database should the notes use: SQLite or Postgres?"}\'',
    );
    const id = await assignedTask('Store the notes', worker);
    await until(async () => (await task(id)).status === 'blocked');
    await requestConfirmation(service, {
      task_id: id,
      action: 'revise_spec',
      target_status: 'assigned',
      payload: {
        spec_patch: { goal: 'Store the notes in SQLite', scope: ['notes table', 'migration'] },
        spec_before: { goal: 'Store the notes', scope: ['notes table'] },
      },
    });
    await goTo(page, 'command');
    await page.getByRole('tab', { name: /Pending confirmations/ }).click();
    const item = page.getByTestId('confirmation');
    await expect.poll(() => item.getByTestId('confirmation-title').innerText()).toBe('Store the notes');
    expect(await item.getByTestId('confirmation-question').innerText()).toBe(
      'Which database should the notes use: SQLite or Postgres?',
    );
    const cells = (field: string) =>
      item.locator(`[data-testid="spec-changes"] tr[data-field="${field}"] > *`).allInnerTexts();
    expect(await cells('goal')).toEqual(['Goal', 'Store the notes', 'Store the notes in SQLite']);
    expect(await cells('scope')).toEqual(['Scope', 'notes table', 'notes table\nmigration']);
    await item.getByLabel('Your answer (goes into the next run)').fill('SQLite, in the HQ folder.');
    await page.screenshot({ path: `${SCREENSHOTS}/confirmation-en.png`, fullPage: true });
    await item.getByRole('button', { name: 'Approve' }).click();
    await until(async () => (await snapshot()).confirmations.every((entry) => entry.status !== 'pending'));
    const decided = (await snapshot()).confirmations.at(-1)!;
    expect([decided.status, decided.answer]).toEqual(['approved', 'SQLite, in the HQ folder.']);
  });

  it('keeps finished work on screen at 1280 px, with empty lanes folded', async () => {
    const worker = await standInEmployee('reporter', 'echo \'{"summary":"wrote the changelog"}\'');
    const id = await assignedTask('Write the changelog', worker);
    await until(async () => (await task(id)).status === 'reported');
    await goTo(page, 'board');
    await board.card('Write the changelog').waitFor();
    const viewport = page.viewportSize()!;
    expect(viewport.width).toBe(1280);
    const lane = await board.lane('reported').boundingBox();
    expect(lane!.x + lane!.width).toBeLessThanOrEqual(viewport.width);
    const archived = await board.lane('archived').boundingBox();
    expect(archived!.width).toBeLessThan(60);
    await page.screenshot({ path: `${SCREENSHOTS}/board-1280-en.png` });
  });

  it('lists the new report as waiting for review until the person marks it seen', async () => {
    await goTo(page, 'command');
    const review = page.getByTestId('review-list');
    const item = review.getByRole('button', { name: /Write the changelog/ });
    await expect.poll(() => item.count(), { timeout: 6000 }).toBe(1);
    await item.click();
    await expect.poll(() => page.getByRole('dialog').innerText()).toContain('wrote the changelog');
    await page.keyboard.press('Escape');
    await review.getByRole('button', { name: 'Mark all as seen' }).click();
    await expect.poll(() => review.innerText()).toContain('No new reports since you last looked.');
    // The mark outlives a reload.
    await page.reload();
    await page.locator('.app-shell[data-phase="ready"]').waitFor();
    await goTo(page, 'command');
    expect(await page.getByTestId('review-list').innerText()).toContain(
      'No new reports since you last looked.',
    );
  });

  it('wraps a long failure inside the drawer at 1280 px', async () => {
    const long = `${'x'.repeat(300)} ${'/very/long/path/'.repeat(20)}`;
    const worker = await standInEmployee('crasher', `echo "${long}" >&2\nexit 3`);
    const id = await assignedTask('Crashing build', worker);
    await until(async () => (await task(id)).status === 'failed');
    await goTo(page, 'board');
    await board.open('Crashing build');
    await expect.poll(() => board.drawer.getByTestId('stop-reason').innerText()).toContain('xxxx');
    const widths = await board.drawer.evaluate((drawer) => [drawer.scrollWidth, drawer.clientWidth]);
    expect(widths[0]).toBeLessThanOrEqual(widths[1]);
    const box = await board.drawer.boundingBox();
    expect(box!.x + box!.width).toBeLessThanOrEqual(1280);
    await page.screenshot({ path: `${SCREENSHOTS}/long-error-en.png` });
    await board.drawerButton('Close').click();
  });

  it('says beside the asset path why no folder was chosen, and warns about a path runs cannot use', async () => {
    await goTo(page, 'products');
    await page.getByRole('button', { name: 'New product' }).click();
    const dialog = board.dialog;
    await dialog.getByRole('button', { name: 'Select directory' }).click();
    await expect
      .poll(() => dialog.getByTestId('asset-chooser-error').innerText())
      .toMatch(/Type the path instead/);
    const path = dialog.getByLabel('Asset URI');
    for (const [typed, warns] of [
      ['projects/site', true],
      ['~/site', true],
      [join(session.scratch, 'site'), false],
    ] as const) {
      await path.fill(typed);
      expect(await dialog.getByTestId('asset-path-warning').count(), typed).toBe(warns ? 1 : 0);
    }
    await path.fill('projects/site');
    await page.screenshot({ path: `${SCREENSHOTS}/product-path-en.png` });
    expect(blocking(await axeViolations(page))).toEqual([]);
    await page.keyboard.press('Escape');
  });

  it.each([
    ['ja', 'はじめに', 'レビュー待ち'],
    ['zh-CN', '快速开始', '等待你审阅'],
    ['en', 'Getting started', 'Waiting for your review'],
  ])('opens Help in %s with the getting-started steps first', async (locale, heading, reviewList) => {
    await page.getByTestId('locale-select').selectOption(locale);
    await goTo(page, 'help');
    const steps = page.getByTestId('getting-started');
    expect(await steps.locator('h2').innerText()).toBe(heading);
    expect(await steps.locator('li').count()).toBe(5);
    // The last step names the review list by the title the command centre shows.
    expect(await steps.locator('li').last().innerText()).toContain(reviewList);
    await page.screenshot({ path: `${SCREENSHOTS}/help-${locale}.png` });
  });

  it.each(['board', 'command'])('leaves no serious accessibility finding on the %s view', async (tab) => {
    await goTo(page, tab);
    await page.waitForTimeout(300);
    expect(blocking(await axeViolations(page))).toEqual([]);
  });
});
