import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { zhCN } from '../src/i18n/zh-CN';
import { launchBrowser } from './support/browser';
import { RuntimeService } from './support/service';
import { requestConfirmation, seedIdeas } from './support/seed';

interface ConfirmationRecord {
  id: string;
  status: string;
  reason: string | null;
}
interface TaskRecord {
  id: string;
  goal: string;
  status: string;
}

let browser: Awaited<ReturnType<typeof launchBrowser>>;
let service: RuntimeService;
let page: Page;

beforeAll(async () => {
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
});

beforeEach(async () => {
  service = await RuntimeService.start();
  page = await browser.context.newPage();
});

afterEach(async () => {
  await page?.close();
  await service?.dispose();
});

async function openCommand(): Promise<void> {
  await page.goto(service.uiUrl);
  await page.locator('.app-shell[data-phase="ready"]').waitFor();
  await page.getByTestId('nav-command').click();
}

const confirmations = () => page.getByTestId('confirmation');

describe('the command centre against the real service', () => {
  it('approves one confirmation with its spec patch and rejects another with the localised reason', async () => {
    const [task] = await seedIdeas(service, 1);
    const withPatch = await requestConfirmation(service, {
      task_id: task.id,
      action: 'apply_spec',
      target_status: 'spec',
      payload: { spec_patch: { goal: 'Ship notes', scope: ['docs'], acceptance_criteria: ['reviewed'] } },
    });
    const plain = await requestConfirmation(service, { task_id: task.id, action: 'deploy' });
    await openCommand();

    expect(await page.locator('.metric', { hasText: 'Confirmations' }).innerText()).toContain('2');
    expect(await page.getByRole('tab', { selected: true }).innerText()).toMatch(/Pending confirmations\s*2/);
    expect(await confirmations().nth(1).innerText()).toContain(`${task.id} -> n/a`);
    const first = confirmations().first();
    expect(await first.innerText()).toContain(`${task.id} -> Spec`);
    expect(await first.getByTestId('spec-changes').innerText()).toMatch(
      /Ship notes[\s\S]*docs[\s\S]*reviewed/,
    );

    await first.getByRole('button', { name: 'Approve' }).click();
    await expect.poll(() => confirmations().count()).toBe(1);
    await confirmations().first().getByRole('button', { name: 'Reject' }).click();
    await expect.poll(() => page.getByText('No pending confirmations.').count()).toBe(1);

    const snapshot = (await service.api('GET', '/api/snapshot')) as {
      confirmations: ConfirmationRecord[];
      tasks: TaskRecord[];
    };
    const decided = Object.fromEntries(snapshot.confirmations.map((item) => [item.id, item]));
    expect(decided[withPatch.id]).toMatchObject({ status: 'approved' });
    expect(decided[plain.id]).toMatchObject({ status: 'rejected', reason: 'Rejected in ZI Ver.' });
    expect(snapshot.tasks[0]).toMatchObject({ goal: 'Ship notes', status: 'spec' });
  });

  it('filters the event feed by its Chinese labels and goes back to page 1', async () => {
    await seedIdeas(service, 12);
    await openCommand();
    await page.getByTestId('locale-select').selectOption('zh-CN');
    await page.getByRole('tab', { name: new RegExp(zhCN['events.title']) }).click();
    const rows = page.getByTestId('event-row');
    await expect.poll(() => rows.count()).toBe(8);
    await page.getByRole('button', { name: zhCN['pagination.next'] }).click();
    expect(await page.locator('.pagination').innerText()).toContain('第 2/');

    await page.getByTestId('event-filter').fill(zhCN['eventType.task.created']);
    await expect.poll(() => page.locator('.pagination').innerText()).toContain('第 1/2 页，共 12 条');
    const labels = await rows.locator('strong').allInnerTexts();
    expect(labels).toHaveLength(8);
    expect(new Set(labels)).toEqual(new Set([zhCN['eventType.task.created']]));
    // The feed names the task by its title rather than its id.
    expect(await rows.first().innerText()).toMatch(/Idea 12/);

    await page.getByTestId('event-filter').fill('no such event');
    await expect.poll(() => page.getByText(zhCN['events.empty']).count()).toBe(1);
  });
});
