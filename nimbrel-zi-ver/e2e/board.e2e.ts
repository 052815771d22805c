import { chmod, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { BoardPage } from './support/board-page';
import { launchBrowser } from './support/browser';
import { RuntimeService } from './support/service';
import { pauseRuntime, seedDeveloper, seedIdeas } from './support/seed';

interface TaskRecord {
  id: string;
  title: string;
  status: string;
  attachments?: string[];
  uploads?: string[];
}
interface ScheduleRecord {
  id: string;
  name: string;
  cadence: string;
  status: string;
}
interface SnapshotRecord {
  tasks: TaskRecord[];
  schedules: ScheduleRecord[];
}

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let scratch: string;
let service: RuntimeService | undefined;
let page: Page | undefined;

beforeAll(async () => {
  browser = await launchBrowser();
  scratch = await mkdtemp(join(tmpdir(), 'nimbrel-board-e2e-'));
});

afterAll(async () => {
  await browser?.close();
  await rm(scratch, { recursive: true, force: true });
});

afterEach(async () => {
  await page?.close();
  await service?.dispose();
  page = undefined;
  service = undefined;
});

/** A service whose directory chooser answers with `chosen`, and the board open in a fresh page. */
async function openBoard(chosen = '/'): Promise<{ board: BoardPage; service: RuntimeService }> {
  const chooser = join(scratch, 'choose-directory');
  await writeFile(chooser, `#!/bin/sh\nprintf '%s\\n' '${chosen}'\n`);
  await chmod(chooser, 0o755);
  service = await RuntimeService.start({ NIMBREL_DIRECTORY_CHOOSER: chooser });
  page = await browser.context.newPage();
  await page.goto(service.uiUrl);
  await page.locator('.app-shell[data-phase="ready"]').waitFor();
  return { board: new BoardPage(page), service };
}

async function snapshotOf(running: RuntimeService): Promise<SnapshotRecord> {
  return (await running.api('GET', '/api/snapshot')) as SnapshotRecord;
}

describe('the work board against the real service', () => {
  it('takes an idea with a file and a folder through spec, assignment, edits, block and cancel', async () => {
    const { board, service } = await openBoard(scratch);
    await seedDeveloper(service);
    await pauseRuntime(service);

    await board.newIdeaButton.click();
    await board.describeIdea('Publish the release notes for 2.0');
    await board.page.getByLabel('Automatically generate spec').uncheck();
    await board.page.getByTestId('idea-files').setInputFiles({
      name: 'notes.md',
      mimeType: 'text/markdown',
      buffer: Buffer.from('# Notes\n'),
    });
    await board.page.getByTestId('idea-add-directory').click();
    await expect
      .poll(() => board.dialog.locator('.attachment-chip').allInnerTexts())
      .toEqual(['notes.md', scratch]);
    expect(await board.dialog.innerText()).toContain('2 items');
    await board.dialogButton('Save').click();
    await board.dialog.waitFor({ state: 'detached' });

    const card = board.lane('idea').locator('.task-card', { hasText: 'Publish the release notes' });
    await card.waitFor();
    const [created] = (await snapshotOf(service)).tasks;
    expect(created.attachments).toEqual([scratch]);
    expect(created.uploads).toEqual([expect.stringMatching(/^uploads\/.+\/notes\.md$/)]);

    await card.getByRole('button', { name: 'Generate spec' }).click();
    const specCard = board.lane('spec').locator('.task-card', { hasText: 'Publish the release notes' });
    await specCard.waitFor();
    expect(await board.drawer.count()).toBe(0);

    await specCard.click();
    expect(await board.statusStrip.innerText()).toBe('Spec');
    await board.drawer.getByTestId('assign-select').selectOption({ label: 'Ada Dev' });
    await board.drawerButton('Assign').click();
    await expect.poll(() => board.statusStrip.innerText()).toBe('Assigned');
    expect(await board.drawer.locator('.info-grid').innerText()).toContain('Ada Dev');
    expect(await board.drawer.locator('.action-grid button').allInnerTexts()).toEqual(['Block', 'Cancel']);

    // A stale edit: another change raises the tasks version while the dialog is open. A poll that
    // brings the new version could still land first, so the refusal is tried a few times.
    let refused = false;
    let noticeText = '';
    for (let attempt = 0; attempt < 3 && !refused; attempt += 1) {
      await board.drawerButton('Edit task fields').click();
      await board.field('Title').fill(`Release notes 2.0, try ${attempt}`);
      // Raise the version and press Save in one go inside the page, so that no poll lands in between.
      await board.page.evaluate(
        async ({ token, description }) => {
          await fetch('/api/ideas', {
            method: 'POST',
            headers: { 'x-nimbrel-token': token, 'content-type': 'application/json' },
            body: JSON.stringify({ description, auto_generate_spec: false }),
          });
          document.querySelector<HTMLButtonElement>('.modal-actions button.primary')!.click();
        },
        { token: service.token, description: `Bump ${attempt}` },
      );
      // The refusal shows inside the dialog, beside its buttons, as what changed elsewhere.
      await expect
        .poll(async () => {
          noticeText = (await board.dialog.getByTestId('conflict').allInnerTexts()).join('');
          return noticeText !== '' || (await board.dialog.count()) === 0;
        })
        .toBe(true);
      refused = noticeText !== '';
    }
    expect(refused).toBe(true);
    expect(noticeText).toMatch(/changed elsewhere/i);
    expect(await board.field('Title').inputValue()).toMatch(/^Release notes 2\.0, try \d$/);

    // The next poll brings the current version; the same input then saves and the dialog closes.
    await board.page.waitForTimeout(6500);
    await board.field('Title').fill('Release notes 2.0');
    await board.dialog.getByRole('button', { name: 'Keep mine' }).click();
    await board.dialog.waitFor({ state: 'detached' });
    await expect.poll(() => board.drawerTitle.innerText()).toBe('Release notes 2.0');
    expect(await board.lane('assigned').innerText()).toContain('Release notes 2.0');

    await board.drawerButton('Block').click();
    await expect.poll(() => board.statusStrip.innerText()).toBe('Blocked');
    expect(await board.drawer.innerText()).toContain('Blocked from the work board.');
    await board.drawerButton('Cancel').click();
    await expect.poll(() => board.statusStrip.innerText()).toBe('Cancelled');
    expect(await board.drawer.locator('.action-grid button').allInnerTexts()).toEqual([]);
    expect((await snapshotOf(service)).tasks.find((task) => task.id === created.id)?.status).toBe(
      'cancelled',
    );
  }, 180_000);

  it('puts a scheduled idea on the board and edits the schedule from its drawer', async () => {
    const { board, service } = await openBoard();
    await board.newIdeaButton.click();
    await board.describeIdea('Weekly dependency audit');
    await board.page.getByLabel('Schedule this idea').check();
    await board.field('Cadence').selectOption('weekly');
    await board.dialogButton('Save').click();
    await board.dialog.waitFor({ state: 'detached' });

    const scheduleCard = board.lane('assigned').locator('.schedule-card');
    await scheduleCard.waitFor();
    expect(await scheduleCard.innerText()).toContain('Weekly dependency audit');
    await scheduleCard.click();
    expect(await board.drawer.locator('.info-grid').innerText()).toContain('Weekly');

    await board.drawerButton('Edit schedule').click();
    await board.field('Name').fill('Dependency audit');
    await board.field('Cadence').selectOption('monthly');
    await board.field('Ends at').fill('');
    await board.dialogButton('Save').click();
    await board.dialog.waitFor({ state: 'detached' });
    await expect.poll(() => board.drawerTitle.innerText()).toBe('Dependency audit');
    const [schedule] = (await snapshotOf(service)).schedules;
    expect(schedule).toMatchObject({ name: 'Dependency audit', cadence: 'monthly' });
  });

  it('polls an unchanged board as 304s and still shows the next change without a refresh', async () => {
    const { board, service } = await openBoard();
    const statuses: number[] = [];
    board.page.on('response', (response) => {
      if (response.url().endsWith('/api/board')) statuses.push(response.status());
    });
    await expect
      .poll(() => statuses.filter((status) => status === 304).length, { timeout: 20_000 })
      .toBeGreaterThanOrEqual(2);
    await seedIdeas(service, 1, 'Polled');
    await expect.poll(() => board.lane('idea').locator('.task-card').count(), { timeout: 20_000 }).toBe(1);
    expect(statuses).toContain(200);
  });

  it('shows 8 cards of a lane of 30, 8 more a press, and keeps the lane header in place while it scrolls', async () => {
    const { board, service } = await openBoard();
    await seedIdeas(service, 30);
    await board.page.getByTestId('refresh').click();
    const lane = board.lane('idea');
    await expect.poll(() => lane.locator('.task-card').count()).toBe(8);
    expect(await lane.locator('.lane-head').innerText()).toMatch(/30$/);
    expect(await lane.getAttribute('aria-label')).toBe('Idea 30');
    for (const [shown, label] of [
      [16, 'Load 22 more'],
      [24, 'Load 14 more'],
      [30, 'Load 6 more'],
    ] as const) {
      await lane.getByRole('button', { name: label }).click();
      expect(await lane.locator('.task-card').count()).toBe(shown);
    }
    expect(await lane.locator('.lane-more').count()).toBe(0);

    const laneTop = await lane.evaluate((element) => {
      element.scrollTop = 900;
      return element.getBoundingClientRect().top;
    });
    const head = await lane.locator('.lane-head').boundingBox();
    expect(await lane.evaluate((element) => element.scrollTop)).toBeGreaterThan(0);
    expect(Math.abs(head!.y - laneTop)).toBeLessThanOrEqual(1);

    await board.search.fill('idea 7:');
    await expect.poll(() => board.summary.innerText()).toMatch(/Total tasks: 30\s+Visible: 1/);
    await board.summary.getByRole('button', { name: 'Clear filters' }).click();
    expect(await board.search.inputValue()).toBe('');
    // The lane shrank to one card meanwhile, so it starts again at 8.
    await expect.poll(() => lane.locator('.task-card').count()).toBe(8);
  });

  it('closes a drawer by a press outside, by Escape and by its close button, but not from its dialog', async () => {
    const { board, service } = await openBoard();
    await seedIdeas(service, 1, 'Tidy');
    await board.page.getByTestId('refresh').click();
    const card = board.card('Tidy 1');

    await board.open('Tidy 1');
    await board.drawerButton('Edit task fields').click();
    await board.field('Goal').click();
    await board.page.keyboard.press('Escape');
    await board.dialog.waitFor({ state: 'detached' });
    expect(await board.drawer.count()).toBe(1);

    await board.page.mouse.click(80, 400);
    await board.drawer.waitFor({ state: 'detached' });

    await board.open('Tidy 1');
    await board.page.keyboard.press('Escape');
    await board.drawer.waitFor({ state: 'detached' });

    await board.open('Tidy 1');
    await board.drawer.getByTestId('drawer-close').click();
    await board.drawer.waitFor({ state: 'detached' });
    expect(await card.getAttribute('class')).not.toContain('selected');
  });
});
